#pragma once
// The platform services of the running game (network, system, URL opener, analytics, Android
// bridge, advertising, consent, remote settings), looked up by their interface type. A service
// the front end did not provide reads nullptr, and the feature that needs it does nothing.
#include <memory>
#include <typeindex>

namespace tarn {

namespace detail {
void* findService(std::type_index type);
void setService(std::type_index type, std::shared_ptr<void> service);
}  // namespace detail

namespace Services {
/// The running game's service of interface T, or nullptr.
template <class T>
T* get() {
  return static_cast<T*>(detail::findService(std::type_index(typeid(T))));
}
/// Provides (or with nullptr, removes) the service of interface T.
template <class T>
void provide(std::shared_ptr<T> service) {
  detail::setService(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(service)));
}
}  // namespace Services

}  // namespace tarn
