// PDU encode and decode throughput.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "codepage/codepage.hpp"
#include "pdu/pdu.hpp"
#include "recv.hpp"

namespace {

using namespace telvane;

// The text is ready as UTF-16 before the loop, so only PDU building is timed. Its 69 units take
// 276 hex characters, which leaves room in the 512-byte buffer for the header fields.
void BM_SubmitUcs2_69Chars(benchmark::State &state) {
    std::u16string text(69, u'\u4F60');
    char hex[512];
    for (auto _ : state) {
        // A new writer per pass starts again at the front of hex; a shared one would carry its
        // position over.
        pdu::HexWriter w(hex, sizeof hex);
        benchmark::DoNotOptimize(pdu::build_submit(w, "8613800100500", "8613912345678", text.data(), text.size()));
        benchmark::DoNotOptimize(hex);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitUcs2_69Chars);

// Encodes the same character as the benchmark above, but from two-byte GBK and with the conversion
// inside the loop, so the difference between the two results is the cost of ansi_to_utf16.
void BM_SubmitFromGbk_69Chars(benchmark::State &state) {
    std::string gbk;
    for (int i = 0; i < 69; ++i) gbk += "\xc4\xe3";
    char hex[512];
    for (auto _ : state) {
        char16_t units[pdu::kMaxUcs2Units];
        std::size_t n = codepage::ansi_to_utf16(gbk.data(), gbk.size(), units, pdu::kMaxUcs2Units);
        pdu::HexWriter w(hex, sizeof hex);
        benchmark::DoNotOptimize(pdu::build_submit(w, "8613800100500", "8613912345678", units, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitFromGbk_69Chars);

void BM_DeliverUcs2_70Chars(benchmark::State &state) {
    // The closing 8C is the user data length in octets: 140, for 70 units of two octets. It has to
    // change together with the loop count below.
    std::string hex = "0891683108100005F0040D91683119325476F8000880500201510323" "8C";
    for (int i = 0; i < 70; ++i) hex += "4F60";
    MessageRecord rec;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdu::decode_deliver(hex.data(), hex.size(), rec));
        benchmark::DoNotOptimize(rec);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverUcs2_70Chars);

void BM_Deliver7Bit_160Chars(benchmark::State &state) {
    // For 7-bit text the length counts septets: A0 is 160, packed into 160 x 7 / 8 = 140 octets,
    // hence 280 hex digits.
    std::string hex = "0891683108100005F0040D91683119325476F8000080500201510323" "A0" + std::string(280, 'C');
    MessageRecord rec;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdu::decode_deliver(hex.data(), hex.size(), rec));
        benchmark::DoNotOptimize(rec);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Deliver7Bit_160Chars);

void BM_WapPush(benchmark::State &state) {
    const std::string url = "www.example.cn/news/today", title = "\xe4\xbb\x8a\xe6\x97\xa5\xe6\x96\xb0\xe9\x97\xbb";
    char hex[512];
    for (auto _ : state) {
        pdu::HexWriter w(hex, sizeof hex);
        benchmark::DoNotOptimize(pdu::build_wap_push(w, "13912345678", url.data(), url.size(), title.data(), title.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WapPush);

void BM_ParsePduListing_51(benchmark::State &state) {
    std::string listing = "AT+CMGL=0\r";
    // 51 entries fill the list up to TELVANE_MAX_RECORDS. The 24 in each header counts the PDU's
    // octets after the 9 of the service centre: 20 up to the length octet 04, then 4 of text.
    for (int i = 1; i <= 51; ++i)
        listing += "\r\n+CMGL: " + std::to_string(i) + ",0,,24\r\n0891683108100005F0040D91683119325476F8000880500201510323" "044F60597D";
    listing += "\r\n\r\nOK\r\n";
    static MessageList list;
    ListedIndex indexes[TELVANE_MAX_RECORDS];
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_listing(listing.data(), listing.data() + listing.size(), 0, &list, indexes));
    }
    // Counts records instead of listings, so the rate compares with the single-message decoders
    // above.
    state.SetItemsProcessed(state.iterations() * 51);
}
BENCHMARK(BM_ParsePduListing_51);

}  // namespace

BENCHMARK_MAIN();
