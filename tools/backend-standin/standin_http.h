#pragma once

#include "platform/http/http_server.h"

namespace tarvo::standin {

// The stand-in's listeners take what its callers send (function calls with sample data, forms of the
// consent pages) without a time limit, and log each request's method, path and status.
inline HttpServer::Options standinHttpOptions() {
  HttpServer::Options options;
  options.maxHeadBytes = 64 * 1024;
  options.maxBodyBytes = 1024 * 1024;
  options.requestTimeout = std::chrono::milliseconds(0);
  options.maxConnections = 0;
  options.logPrefix = QStringLiteral("standin");
  return options;
}

}  // namespace tarvo::standin
