// The operator's support address that the sign-in failure texts name.
#pragma once

#include <QString>

namespace velmora::account {

QString supportContactAddress();

}  // namespace velmora::account
