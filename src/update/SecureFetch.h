#pragma once

#include <QString>

#include "platform/net/NetModule.h"

// One HTTPS transfer that the caller waits for in a local event loop (see platform/net): the
// transfer runs in the network module, which the first transfer loads, so a start of the
// program maps no network library.
namespace SecureFetch {

using Options = platform::net::FetchOptions;
using Result = platform::net::FetchResult;

Result Fetch(const QString& address, const Options& options);

} // namespace SecureFetch
