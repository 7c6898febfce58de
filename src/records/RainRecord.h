#pragma once

#include "records/RecordFile.h"

#include <QStringList>
#include <cstdint>
#include <vector>

// Several record files merged into one series of intervals, and how complete
// each year of it is.

// What an interval no file lists means.
enum class RecordGaps : std::uint8_t
{
    Zero,    // the files list only the intervals with rain: an unlisted one had none
    Missing, // the files list every interval: an unlisted one is a gap in the record
};

// A gauge cannot measure more than this in one minute; more is a wrong value.
inline constexpr double DefaultMaxDepthPerMinute = 100;
// The share of its intervals a year needs to be used, in percent.
inline constexpr double DefaultMinCompleteness = 90;
// The longest span of years a record may cover.
inline constexpr int MaxRecordSpanYears = 200;

// The months a year's completeness is measured over: a station that records
// only in the rain season is complete when it covers the season. The months
// run from `first` to `last`, across the new year when `last` comes before
// `first`; the calendar year by default.
struct RecordSeason
{
    int first = 1;
    int last = 12;

    bool wholeYear() const { return first == 1 && last == 12; }
    bool holds(int month) const
    {
        return first <= last ? month >= first && month <= last : month >= first || month <= last;
    }
    // "04-10", as the command line takes it.
    QString text() const;
    // "4—10 月", "11—12 月及 1—3 月", as the results show it.
    QString shown() const;
};

// The season of a text such as "04-10" or "4-10"; raises PluvionError
// quoting it otherwise.
RecordSeason ParseRecordSeason(const QString &text);

struct RecordSettings
{
    RecordFormat format;
    int step = 0; // minutes; 0: each year's most common difference of successive timestamps
    RecordSeason season;
    RecordGaps gaps = RecordGaps::Zero;
    double maxDepthPerMinute = DefaultMaxDepthPerMinute; // mm
    double minCompleteness = DefaultMinCompleteness;     // percent
};

// One calendar year of the record. A year counts its whole calendar year, or
// the months of its season: a record that starts in July leaves its first
// year half complete. Each year is read at its own step: older years of a
// station often come from chart recorders at 5 minutes, newer ones from
// automatic gauges at 1 minute.
// With RecordGaps::Zero the files are taken to cover every year they list
// anything in, so such a year is complete and a year without a single row is
// empty; with RecordGaps::Missing only the listed intervals are present.
struct RecordYear
{
    int year = 0;
    int step = 0;               // minutes; a year without rows takes its neighbour's
    std::int64_t intervals = 0; // of its step, in the calendar year or the season
    std::int64_t present = 0;
    std::int64_t rows = 0;  // listed in the files
    std::int32_t first = 0; // first and last listed timestamp (minutes, negative before 1970); only with rows
    std::int32_t last = 0;
    std::int64_t total = 0; // depth, thousandths of a millimetre
    bool used = false;
    QString reason; // why a year is left out

    double percent() const { return intervals ? 100.0 * double(present) / double(intervals) : 0; }
};

// A year's completeness in percent as the results show it: one decimal, or
// more where one would round it onto the other side of `threshold`
// ("99.999" rather than "100.0" below 100 %).
QString CompletenessText(double percent, double threshold);

// The depth of an interval no record covers.
inline constexpr std::int32_t MissingDepth = -1;

// The record is held as one series at the finest step of its years; a year
// read at a coarser step holds each interval's depth at the interval's first
// place, and nothing (never a gap) at the others, so that a window that lines
// up with that year's intervals sums them exactly.
struct RainRecord
{
    QStringList files;
    int step = 1; // minutes: the finest of the years' steps, every one a multiple of it
    bool stepDetected = false;
    RecordGaps gaps = RecordGaps::Zero;
    RecordSeason season;
    double minCompleteness = DefaultMinCompleteness;
    std::int32_t start = 0;               // minute of the first interval: 1 January 00:00 of the first year
    std::vector<std::int32_t> depths;     // per interval, thousandths of a millimetre, or MissingDepth
    std::vector<std::int64_t> yearStarts; // interval index where each year starts, one past the end last
    std::vector<RecordYear> years;
    std::int64_t rows = 0;       // rows read
    std::int64_t duplicates = 0; // rows listed twice with the same depth, counted once

    int usedYears() const;
    // Whether the years are read at more than one step.
    bool mixedSteps() const;
    // The least common multiple of the used years' steps (of the years with
    // rows when none is used), their step when they share one: what durations
    // and a long storm's intervals must be a multiple of.
    int commonStep() const;
    // Whether a window of `width` intervals at `start`, which lies in year
    // `y`, begins and ends on the intervals of the years it covers.
    bool linesUp(size_t y, std::int64_t start, std::int64_t width) const
    {
        const std::int64_t end = start + width;
        return (start % stride(y) == 0 && (end <= yearStarts[y + 1] || end % stride(y + 1) == 0));
    }
    // The places a year's interval takes in the series.
    std::int64_t stride(size_t y) const
    {
        return y < years.size() && years[y].step > step ? years[y].step / step : 1;
    }
};

// The files a list of paths means: a file as it is, a folder as every *.csv
// and *.txt in it, sorted by name. Raises PluvionError for a folder that
// cannot be read (with the system's reason) or holds none.
QStringList RecordFilesOf(const QStringList &paths);

// The record of rows already read. Raises PluvionError for a given step a
// year's timestamps contradict (they are all a multiple of it apart), a step
// the header states that a year's timestamps contradict, a timestamp off its
// year's step, a depth over the gauge's limit, a timestamp listed twice with
// two depths (naming both files and lines), or a record too long (naming the
// row far from the others).
RainRecord MergeRecordRows(std::vector<RecordRows> files, const RecordSettings &settings);

// Reads and merges the files. `progress` gets the share done.
RainRecord ReadRainRecord(const QStringList &paths, const RecordSettings &settings,
                          const RecordProgress &progress = {});
