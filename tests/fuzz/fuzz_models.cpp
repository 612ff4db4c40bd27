// The API's record readers take any answer: each reads its record or refuses it with an
// exception of the standard kinds; what it read is written back.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "app/api/models/models.h"
#include "app/common/json/json_parse.h"

using namespace velmora;
using namespace velmora::api;

namespace {

template <typename Record>
void readAndWrite(const Json& j) {
  try {
    const Record r = Record::fromJson(j);
    if constexpr (requires { r.toJson(); }) (void)r.toJson();
  } catch (const std::exception&) {
    // A refusal is an answer.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto doc =
      common::tryParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  const Json& j = *doc;
  readAndWrite<UserDevice>(j);
  readAndWrite<User>(j);
  readAndWrite<Device>(j);
  readAndWrite<DeviceList>(j);
  readAndWrite<Membership>(j);
  readAndWrite<Bonus>(j);
  readAndWrite<Product>(j);
  readAndWrite<ProductList>(j);
  readAndWrite<ServerNode>(j);
  readAndWrite<Order>(j);
  readAndWrite<Notice>(j);
  readAndWrite<LegalDocument>(j);
  readAndWrite<Rating>(j);
  readAndWrite<ReferralCode>(j);
  readAndWrite<ReferralRecord>(j);
  readAndWrite<Downline>(j);
  readAndWrite<CommissionStats>(j);
  readAndWrite<CommissionRecord>(j);
  readAndWrite<CommissionList>(j);
  readAndWrite<TicketResponse>(j);
  readAndWrite<SupportTicket>(j);
  readAndWrite<WalletInfo>(j);
  readAndWrite<WalletTransactions>(j);
  return 0;
}
