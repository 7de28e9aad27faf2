// The link table in use, and putting another in its place.
#include "doorkit/platform.h"

#include "links/in_use.h"

namespace doorkit {

const LinkPlatform& SystemLink() { return detail::systemLink; }

void UseLinkPlatform(const LinkPlatform& link) {
  // A copy, so that the caller's may go.
  detail::links.replacement = link;
  detail::links.current = &detail::links.replacement;
}

}  // namespace doorkit
