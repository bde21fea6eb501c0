// bClrSIM: the listing watch and the deletion confirmation, fed with a
// modem's reply stream. The result and the commands written are compared
// with a model that keeps every byte (the library keeps only the newest).
#include <string>

#include "fake_modem.hpp"
#include "fuzz_support.hpp"
#include "io.hpp"

namespace {

bool has(const std::string &hay, const char *needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::FakeModem::load(data, size);
    bool result = telvane::clr_sim(fuzz::FakeModem::handle());

    const auto &reads = fuzz::FakeModem::reads();
    const auto &writes = fuzz::FakeModem::writes();
    std::size_t r = 0;
    // The reply to the format switch is read and discarded.
    FUZZ_CHECK(r < reads.size() && reads[r].capacity == 256);
    ++r;

    // Watch the listing: messages present at the first "+CMGL:", nothing to
    // delete after three empty reads.
    std::string listing;
    int empty = 0;
    bool present = false;
    while (!present && empty < 3) {
        FUZZ_CHECK(r < reads.size() && reads[r].capacity == 256);
        if (reads[r].bytes.empty()) {
            ++empty;
        } else {
            listing += reads[r].bytes;
            present = has(listing, "+CMGL:");
        }
        ++r;
    }
    if (!present) {
        FUZZ_CHECK(result);
        FUZZ_CHECK(r == reads.size());
        FUZZ_CHECK(writes.size() == 2);
    } else {
        FUZZ_CHECK(writes.size() == 3 && writes[2] == "AT+CMGD=1,4\r");
        // At most three reads, confirmed by the echo followed by OK.
        std::string confirm;
        bool confirmed = false;
        for (int attempt = 0; attempt < 3 && !confirmed; ++attempt) {
            FUZZ_CHECK(r < reads.size() && reads[r].capacity == 4096);
            confirm += reads[r].bytes;
            confirmed = has(confirm, "AT+CMGD=1,4\r\r\nOK\r\n");
            ++r;
        }
        FUZZ_CHECK(r == reads.size());
        FUZZ_CHECK(result == confirmed);
    }
    FUZZ_CHECK(writes[0] == "AT+CMGF=1\r");
    FUZZ_CHECK(writes[1] == "AT+CMGL=\"ALL\"\r");
    return 0;
}
