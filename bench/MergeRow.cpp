// bench-link: mail_settings
// A mail merge data row with far more fields than the header has codes (an unquoted text full of
// commas in the last column, or a file that is not the data file at all): the row is read and the
// extra fields are joined into the last value. Two header sizes and three row shapes, 80,000 short
// fields, a 1 MB line and a 1 MB quoted value full of commas and doubled quotes, show whether the
// reading and the join grow with the length of the row alone.
#include <benchmark/benchmark.h>

#include <string>

#include "mail/settings/frmMailMerge.h"
#include "shared/CsvRecords.h"

namespace {

// `fields` fields of `width` characters each, comma-separated.
std::string Row(size_t fields, size_t width) {
    std::string row;
    row.reserve(fields * (width + 1));
    for (size_t i = 0; i < fields; ++i) {
        if (i) row += ',';
        row.append(width, char('a' + i % 26));
    }
    return row;
}

void Join(benchmark::State& state, const std::string& row) {
    const size_t codes = size_t(state.range(0));
    for (auto _ : state) {
        csv_records::Reader reader(row);
        csv_records::Record record;
        reader.Next(record);
        auto values = mail_merge::RowValues(std::move(record.fields), codes);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(row.size()));
}

void BM_RowOf80000Fields(benchmark::State& state) {
    static const std::string row = Row(80000, 5);
    Join(state, row);
}

void BM_RowOneMegabyte(benchmark::State& state) {
    static const std::string row = Row(1u << 19, 1);   // 512 Ki one-letter fields: 1 MiB with the commas
    Join(state, row);
}

void BM_RowQuotedMegabyte(benchmark::State& state) {
    static const std::string row = [] {
        std::string r = "a@b.test,\"";
        for (size_t i = 0; i < (1u << 19); ++i) r += i % 2 ? "x," : "\"\"";
        return r + "\",tail";
    }();
    Join(state, row);
}

}  // namespace

BENCHMARK(BM_RowOf80000Fields)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowOneMegabyte)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowQuotedMegabyte)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
