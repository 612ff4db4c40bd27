/*
 * Stores the components the shell hands over and emits the shared changed signal only when a
 * pointer really differs.
 */
#include "app/common/providers/shell_parts.h"

namespace velmora::common {

void ShellParts::setNoticeBell(QQmlComponent* component) {
  if (noticeBell_ == component) return;
  noticeBell_ = component;
  emit changed();
}

void ShellParts::setShareBonusSheet(QQmlComponent* component) {
  if (shareBonusSheet_ == component) return;
  shareBonusSheet_ = component;
  emit changed();
}

}  // namespace velmora::common
