#!/usr/bin/env bash
# The export check tells public types from others: each line below is an
# exported symbol as nm -DC prints it, with whether the check must accept it,
# against a header that declares KFoo, its nested Handle and KHook.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/KFoo.h" <<'H'
struct KPlatformThing;
class KENGINE_API KFoo {
  struct Handle;  // opaque
};
typedef void (*KHook)(KPlatformThing *thing);
H
failed=0
while IFS='|' read -r verdict symbol; do
  [ -n "$verdict" ] || continue
  if echo "0 T $symbol" | python3 "$here/check_exports.py" "$work" 2>/dev/null; then got=accept; else got=refuse; fi
  if [ "$got" != "$verdict" ]; then
    echo "expected to $verdict: $symbol" >&2
    failed=1
  fi
done <<'CASES'
accept|KFoo::draw(KFoo::Handle const&, float, unsigned int)
accept|KFoo::hook(void (*)(KPlatformThing*, unsigned long), KHook)
accept|KFoo::registry()::list
accept|vtable for KFoo
accept|void std::vector<KFoo*, std::allocator<KFoo*> >::_M_realloc_insert<KFoo*>(__gnu_cxx::__normal_iterator<KFoo**, std::vector<KFoo*, std::allocator<KFoo*> > >, KFoo*&&)
accept|std::__detail::__to_chars_10_impl<unsigned int>(char*, unsigned int, unsigned int)::__digits
refuse|KFoo::Shared::setDevice(kengine::softdevice::Device*, int)
refuse|KFoo::take(Internal*)
refuse|KFoo::list(std::vector<kengine::Thing, std::allocator<kengine::Thing> > const&)
refuse|typeinfo for std::thread::_State_impl<std::thread::_Invoker<std::tuple<kengine::Pool::start()::{lambda()#1}> > >
refuse|(anonymous namespace)::helper(int)
refuse|Unknown::variable
CASES
exit $failed
