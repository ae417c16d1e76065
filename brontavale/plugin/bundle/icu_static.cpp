// Debian's static ICU is built for programs: its time-zone probe (putil)
// addresses the C library's tzname and __timezone directly, which a shared
// object cannot bind to the C library's copies. The bundle formats no dates
// or times, so ICU never probes the host's zone here; these stand-ins, local
// to the bundle, complete the link and would read as UTC if it ever did.
extern "C" {
char* tzname[2] = {const_cast<char*>("UTC"), const_cast<char*>("UTC")};
long __timezone = 0;
}
