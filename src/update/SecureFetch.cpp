#include "SecureFetch.h"

namespace SecureFetch {

Result Fetch(const QString& address, const Options& options)
{
    return platform::net::fetch(address, options);
}

} // namespace SecureFetch
