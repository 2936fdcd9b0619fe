#pragma once
// Removal of the helper containers the application marks with a label, in
// any state: what is left of helpers whose run ended before it removed them.
#include <boost/asio/awaitable.hpp>

#include <string>

namespace engine {
class Client;
}

namespace services {

// Lists every container (stopped ones too) matching the label filter
// ("key=value") and force-removes each, keeping its volumes. A failed listing
// throws EngineError; a removal that fails is skipped.
boost::asio::awaitable<void> remove_labelled_containers(engine::Client& client, std::string label_filter);

}  // namespace services
