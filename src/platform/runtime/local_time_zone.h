#pragma once

namespace tarvo::runtime {

// Local time comes from the C library. With TZ unset, as on most desktops, the library looks at the system
// zone file again on every conversion, which makes each local-time conversion several times slower. This
// names that same file in TZ (":/etc/localtime"), so conversions give the same results and the library
// keeps the zone it has read. A TZ that is set already is left alone. Call it first thing in main(), before
// any thread starts: it changes the environment.
void pinLocalTimeZone();

}  // namespace tarvo::runtime
