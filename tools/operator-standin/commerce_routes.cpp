// The shop's routes: order creation, promo codes, payments with their status checks and the
// order confirmation; and the card processor's token call on its own host.
#include <algorithm>

#include "tools/operator-standin/service_routes.h"
#include "tools/operator-standin/signing_key.h"

namespace velmora::standin {

using namespace svc;

namespace {

// The methods an order may be paid with: every order takes the wallet and cards; larger ones
// also the pay-later services.
std::vector<std::string> methodsFor(int64_t total) {
  // The threshold is inclusive: a total of 2000 gets the three extra services, 1999 does not. The
  // payment route checks the requested method against this list as stored on the order, so a name
  // left out here cannot be paid with.
  std::vector<std::string> m = {"balance", "card", "alipay", "wechat_pay", "link"};
  if (total >= 2000) {
    m.push_back("klarna");
    m.push_back("afterpay_clearpay");
    m.push_back("zip");
  }
  // Added after the conditional block so that it stays last in both cases.
  m.push_back("au_becs_debit");
  return m;
}

// Compares the id as text with each product's decimal form, so "07" does not match product 7, and
// input that is not a number needs no parsing and simply finds nothing. The pointer leads into
// s.products, so use it only within the same model callback.
const Product* productById(const OperatorState& s, const std::string& id) {
  for (const Product& p : s.products)
    if (std::to_string(p.id) == id) return &p;
  return nullptr;
}

// The owner is part of the match: another user's order looks just like a missing one, and the
// routes answer 404 for both. The result points into s.service.orders, so changes made through it
// land in the state itself.
OrderRecord* orderOf(OperatorState& s, int64_t userId, const std::string& id) {
  for (OrderRecord& o : s.service.orders)
    if (o.userId == userId && std::to_string(o.id) == id) return &o;
  return nullptr;
}

// The "pk" field is the publishable key in base64. The token route compares the bearer token with
// the plain key, so a client has to decode this field first.
Json orderAnswer(const OrderRecord& o) {
  Json j = orderJson(o);
  j["pk"] = base64Encode(kPublishableKey);
  return j;
}

// A paid order: completed, membership extended, commission for the referrer.
void completeOrder(OperatorState& s, OrderRecord& o, int64_t charged) {
  // Makes a second call for the same order harmless; without it the membership would be extended
  // and the commission paid again.
  if (o.status == "completed") return;
  o.status = "completed";
  o.updatedAt = nowIso();
  // Period times quantity: a period of 30 with an amount of 3 gives 90 days. The days stay 0 when
  // the product is no longer in the list, and the order still completes.
  double days = 0;
  for (const Product& p : s.products)
    if (p.id == o.productId) days = p.period * static_cast<double>(o.amount);
  extendMembership(s, o.userId, days, true);
  for (ReferralLink& l : s.service.referrals) {
    if (l.userId != o.userId) continue;
    // Integer division rounds down: a charge of 1999 gives 199, a charge of 9 gives 0. The base is
    // the charged amount after any discount, not the order's total.
    const int64_t commission = charged / 10;
    l.commission += commission;
    s.service.commissions.push_back({s.nextId++, l.referrerId, o.userId, commission, 1, nowIso()});
    // The commission goes into both the held sum and the balance. Wallet payments compare against
    // balance minus held, so it shows up without being spendable: balance 500 and held 0 become
    // 699 and 199, which still leaves 500 to spend.
    walletOf(s, l.referrerId).held += commission;
    if (User* r = findUser(s, l.referrerId)) r->balance += commission;
  }
}

// The order id is sent as text while the payment id stays a number. An empty redirect URL and a
// discount of 0 both become null.
Json paymentAnswer(const PaymentRecord& p) {
  return Json{{"id", p.id},
              {"order_id", std::to_string(p.orderId)},
              {"method", p.method},
              {"status", p.status},
              {"amount", p.amount},
              {"currency", "USD"},
              {"redirect_url", p.redirectUrl.empty() ? Json(nullptr) : Json(p.redirectUrl)},
              {"promo_discount", p.promoDiscount ? Json(p.promoDiscount) : Json(nullptr)}};
}

// The Luhn check, walking from the last digit and doubling every second one. A doubled value above
// 9 loses 9, which equals adding its two digits: 8 becomes 16, then 7. "18" sums to 8 + 2 = 10 and
// so has a valid checksum, but fewer than 12 digits are refused whatever the sum, which also
// covers empty input.
bool luhn(const std::string& digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // Spaces and dashes fail here too, so the number must arrive as bare digits. The cast is
    // needed because isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*it))) return false;
    int d = *it - '0';
    // The doubling sits behind the && and therefore runs only at every second position.
    if (twice && (d *= 2) > 9) d -= 9;
    sum += d;
    twice = !twice;
  }
  return digits.size() >= 12 && sum % 10 == 0;
}

// The card processor's error body.
Reply cardError(int status, const std::string& type, const std::string& code,
                const std::string& message, const std::string& param = {}) {
  Json error{{"type", type}, {"code", code}, {"message", message}};
  // "param" names the offending field and is left out when the error is not about one field, as
  // for a bad key or a declined card.
  if (!param.empty()) error["param"] = param;
  return Reply::json(Json{{"error", error}}, status);
}

}  // namespace

void addCommerceRoutes(RouteTable& table, RouteContext& ctx) {
  // The handlers copy this pointer and run long after this function has returned, so the context
  // must stay alive as long as the table is used.
  RouteContext* c = &ctx;

  addApiRoute(table, "POST", "/order", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const Json body = bodyObject(req);
      const auto productId = textField(body, "product_id");
      auto amountIt = body.find("amount");
      if (!productId || productId->empty()) return apiError(400, 400, "The product is required");
      // The tests run left to right: presence, then type, then range. The type test has to come
      // before get(), which throws on a string; a 2.0 is refused as well, because JSON stores it
      // as a float.
      if (amountIt == body.end() || !amountIt->is_number_integer() || amountIt->get<int>() < 1 ||
          amountIt->get<int>() > 12)
        return apiError(400, 400, "The quantity must be 1 to 12");
      // The product lookup and the new order share one change callback, so p stays valid while the
      // order is filled in.
      return c->model.change([&](OperatorState& s) {
        const Product* p = productById(s, *productId);
        // A product that is not active gets the same answer as an unknown one.
        if (!p || p->status != "active") return apiError(404, 404, "Product not found");
        OrderRecord o;
        o.id = s.nextId++;
        o.userId = u.id;
        o.productId = p->id;
        o.amount = amountIt->get<int64_t>();
        // The total is fixed now, so a later price change does not touch this order. It also
        // decides the payment methods: a price of 700 times 3 is 2100, which brings in the
        // pay-later services.
        o.total = p->price * o.amount;
        o.paymentMethods = methodsFor(o.total);
        o.createdAt = nowIso();
        o.updatedAt = o.createdAt;
        s.service.orders.push_back(o);
        return apiOk(orderAnswer(o));
      });
    });
  });

  addApiRoute(table, "POST", "/promo", [c](const Request& req) {
    return withUser(c, req, [&](const User&) {
      const auto code = nonEmptyField(bodyObject(req), "code");
      if (!code) return apiError(400, 400, "The promo code is required");
      return c->model.read([&](const OperatorState& s) {
        // The first entry with this code decides, and the comparison is case-sensitive. An
        // inactive code is told apart here with 410, while the payment route answers 400 for
        // inactive and unknown codes alike.
        for (const PromoCode& p : s.service.promoCodes) {
          if (p.code != *code) continue;
          if (!p.active) return apiError(410, 410, "This promo code has expired");
          return apiOk(Json{{"code", p.code}, {"discount", p.discount}});
        }
        return apiError(404, 404, "Unknown promo code");
      });
    });
  });

  addApiRoute(table, "POST", "/payment", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const Json body = bodyObject(req);
      const auto orderId = textField(body, "id");
      const auto method = textField(body, "method");
      const auto cardToken = textField(body, "token");
      const auto promo = nonEmptyField(body, "promo_code");
      if (!orderId || !method) return apiError(400, 400, "Order and payment method are required");
      return c->model.change([&](OperatorState& s) {
        OrderRecord* o = orderOf(s, u.id, *orderId);
        if (!o) return apiError(404, 404, "Order not found");
        // Only a pending order takes a payment, so one that has been completed cannot be charged
        // again. Several payments may still be opened while it is pending.
        if (o->status != "pending") return apiError(409, 409, "This order is " + o->status);
        if (std::find(o->paymentMethods.begin(), o->paymentMethods.end(), *method) ==
            o->paymentMethods.end())
          return apiError(400, 400, "Payment method not available for this order: " + *method);
        int64_t discount = 0;
        if (promo) {
          auto it = std::find_if(s.service.promoCodes.begin(), s.service.promoCodes.end(),
                                 [&](const PromoCode& p) { return p.code == *promo && p.active; });
          if (it == s.service.promoCodes.end()) return apiError(400, 400, "Invalid promo code");
          discount = it->discount;
        }
        PaymentRecord p;
        // The number is taken before the method's own checks, so a refused attempt can leave a gap
        // in the ids.
        p.id = s.nextId++;
        p.orderId = o->id;
        p.userId = u.id;
        p.method = *method;
        // Multiplying before dividing keeps the precision, and the result rounds down: 1999 with a
        // discount of 15 is 1999 * 85 / 100 = 1699. Without a promo code the discount is 0 and the
        // total is unchanged.
        p.amount = o->total * (100 - discount) / 100;
        p.promoDiscount = discount;
        p.createdAt = nowIso();
        if (*method == "balance") {
          // The user handed to the handler is const, so the debit has to go through the state's
          // own record.
          User* owner = findUser(s, u.id);
          WalletRecord& w = walletOf(s, u.id);
          // Held money does not count: with a balance of 699 and 199 held, an amount of 500 passes
          // and 501 is refused.
          if (owner->balance - w.held < p.amount) return apiError(402, 402, "insufficient balance");
          owner->balance -= p.amount;
          // Inserted at the front, which keeps the newest transaction first. The amount is
          // negative because it is a debit.
          w.transactions.insert(w.transactions.begin(),
                                Json{{"id", "txn_" + std::to_string(s.nextId++)},
                                     {"type", "debit"},
                                     {"reason", "purchase"},
                                     {"reference", "order:" + std::to_string(o->id) +
                                                       ",product:" + std::to_string(o->productId)},
                                     {"amount", -p.amount},
                                     {"status", "completed"},
                                     {"description", "Order " + std::to_string(o->id)},
                                     {"created_at", p.createdAt}});
          // A wallet payment is final at once and completes the order here, without waiting for a
          // status check.
          p.status = "succeeded";
          completeOrder(s, *o, p.amount);
        } else if (*method == "card") {
          if (!cardToken) return apiError(400, 400, "A card token is required");
          auto it = std::find_if(s.service.cardTokens.begin(), s.service.cardTokens.end(),
                                 [&](const CardToken& t) { return t.id == *cardToken; });
          if (it == s.service.cardTokens.end() || it->used)
            return apiError(402, 402, "The card could not be charged: invalid card token");
          // The token is spent as soon as the payment is accepted, though the charge is still
          // processing; a second payment with it gets the 402 above.
          it->used = true;
          p.status = "processing";
        } else {
          // The remaining methods continue on the provider's page. The payment id at the end of
          // the URL sets one payment's page apart from another's.
          p.status = "requires_action";
          p.redirectUrl = "https://pay.velmora.test/" + *method + "/" + std::to_string(p.id);
        }
        // Stored only after every check has passed, so a refused attempt leaves no payment record.
        s.service.payments.push_back(p);
        return apiOk(paymentAnswer(p));
      });
    });
  });

  // A status check moves an outstanding payment on: a card charge settles at once, a payment on
  // the provider's page after the second check.
  addApiRoute(table, "PUT", "/confirm/payment/([0-9]+)", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const int64_t id = std::stoll(req.captures[0]);
      return c->model.change([&](OperatorState& s) {
        for (PaymentRecord& p : s.service.payments) {
          if (p.id != id || p.userId != u.id) continue;
          ++p.polls;
          // The else chain allows one move per check. A card goes from processing to succeeded on
          // check 1. A provider payment goes from requires_action to pending on check 1 (polls 1)
          // and to succeeded on check 2 (polls 2).
          if (p.status == "processing" || (p.status == "requires_action" && p.polls >= 2))
            p.status = "succeeded";
          else if (p.status == "requires_action")
            p.status = "pending";
          else if (p.status == "pending" && p.polls >= 2)
            p.status = "succeeded";
          // This runs on every check that finds the payment succeeded, including repeated ones and
          // wallet payments. The test for a pending order keeps those, and a second payment for
          // the same order, from completing it again.
          if (p.status == "succeeded")
            if (OrderRecord* o = orderOf(s, u.id, std::to_string(p.orderId)))
              if (o->status == "pending") completeOrder(s, *o, p.amount);
          return apiOk(
              Json{{"id", p.id}, {"status", p.status}, {"order_id", std::to_string(p.orderId)}});
        }
        return apiError(404, 404, "Payment not found");
      });
    });
  });

  addApiRoute(table, "PUT", "/confirm/order/([^/]+)", [c](const Request& req) {
    return withUser(c, req, [&](const User& u) {
      const std::string wanted = decodeSegment(req.captures[0]);
      // Nothing is modified here, but orderOf() takes a mutable state, which read() does not give.
      return c->model.change([&](OperatorState& s) {
        OrderRecord* o = orderOf(s, u.id, wanted);
        if (!o) return apiError(404, 404, "Order not found");
        if (o->status != "completed") return apiError(409, 409, "This order has not been paid");
        return apiOk(orderAnswer(*o));
      });
    });
  });

  // The card processor: card fields (form-encoded) to a one-time token, authorised by the
  // publishable key.
  table.add(HostRole::CardProcessor, "POST", "/v1/tokens", [c](const Request& req) {
    if (req.bearerToken() != kPublishableKey)
      return cardError(401, "invalid_request_error", "api_key_invalid",
                       "Invalid API key provided.");
    // The request is const, so a copy gets the body as its query and param() can then read the
    // form fields.
    Request form = req;
    form.query = req.body;  // the same "a=b&c=d" syntax
    const std::string number = form.param("card[number]");
    const std::string month = form.param("card[exp_month]");
    const std::string year = form.param("card[exp_year]");
    const std::string cvc = form.param("card[cvc]");
    if (!luhn(number))
      return cardError(402, "card_error", "incorrect_number", "Your card number is incorrect.",
                       "number");
    // A month that is not a number leaves m at 0, which fails the range check. A year that is not
    // a number leaves y at 0, which becomes 2000 below and counts as expired.
    int m = 0, y = 0;
    try {
      m = std::stoi(month);
      y = std::stoi(year);
    } catch (const std::exception&) {
    }
    // Two-digit years belong to this century: 30 becomes 2030.
    if (y < 100) y += 2000;
    const std::time_t secs = std::time(nullptr);
    std::tm now{};
    gmtime_r(&secs, &now);
    // tm_year counts from 1900 and tm_mon from 0, hence the added 1900 and 1. A card is good
    // through its expiry month: in June 2030 (UTC), 5/2030 is refused and 6/2030 accepted.
    if (m < 1 || m > 12 || y < now.tm_year + 1900 ||
        (y == now.tm_year + 1900 && m < now.tm_mon + 1))
      return cardError(402, "card_error", "invalid_expiry_month",
                       "Your card's expiration date is invalid.", "exp_month");
    if (cvc.size() < 3 || cvc.size() > 4 || !std::all_of(cvc.begin(), cvc.end(), [](char ch) {
          return std::isdigit(static_cast<unsigned char>(ch));
        }))
      return cardError(402, "card_error", "invalid_cvc", "Your card's security code is invalid.",
                       "cvc");
    // This check comes last, so a well-formed card that is not one of the two test numbers is
    // declined only when its expiry and security code are in order.
    if (number != kTestCardVisa && number != kTestCardMastercard)
      return cardError(402, "card_error", "card_declined", "Your card was declined.");
    CardToken t;
    t.id = "tok_" + hexRandom(12);
    // Only the two accepted numbers reach this point, so the first digit is enough to tell them
    // apart.
    t.brand = number[0] == '4' ? "Visa" : "MasterCard";
    // Cannot run past the start, since luhn() has already required at least 12 digits.
    t.last4 = number.substr(number.size() - 4);
    t.expMonth = m;
    t.expYear = y;
    // The payment route looks the token up by id in this list. The record is filled with the
    // brand, last four digits and expiry, not with the full number or the security code.
    c->model.change([&](OperatorState& s) { s.service.cardTokens.push_back(t); });
    return Reply::json(Json{{"id", t.id},
                            {"object", "token"},
                            {"type", "card"},
                            {"used", false},
                            {"card",
                             {{"brand", t.brand},
                              {"last4", t.last4},
                              {"exp_month", t.expMonth},
                              {"exp_year", t.expYear}}}});
  });
}

}  // namespace velmora::standin
