#include "app/screens/account/support_contact.h"

namespace velmora::account {

// The address is fixed at compile time; the macro must be a string literal.
QString supportContactAddress() { return QStringLiteral(VELMORA_SUPPORT_EMAIL); }

}  // namespace velmora::account
