#include "records/RainRecord.h"

#include "io/FileBytes.h"
#include "model/PluvionError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>
#include <unistd.h>
#include <unordered_map>

namespace {

// An interval no file lists, while the files are merged.
constexpr std::int32_t Unlisted = -2;

// How far apart successive timestamps of a year lie: how often each positive
// difference up to a day occurs and the greatest common divisor of all.
struct TimeSpacing
{
    std::vector<std::int64_t> counts = std::vector<std::int64_t>(1441, 0);
    std::int64_t divisor = 0;

    void add(std::int64_t difference)
    {
        if (difference > 0 && difference <= 1440)
            ++counts[size_t(difference)];
        divisor = std::gcd(divisor, difference);
    }
    // The most common difference; 0 without two times.
    int mostCommon() const
    {
        const auto most = std::max_element(counts.begin(), counts.end());
        return *most > 0 ? int(most - counts.begin()) : 0;
    }
};

// The spacing of each year's timestamps, the first year `firstYear`; a
// difference counts for the year both its times lie in.
std::vector<TimeSpacing> SpacingByYear(const std::vector<RecordRows> &files, int firstYear, int years)
{
    std::vector<std::int32_t> yearStarts;
    for (int year = firstYear; year <= firstYear + years; ++year)
        yearStarts.push_back(RecordMinute(year, 1, 1, 0, 0));
    std::vector<TimeSpacing> spacing(static_cast<size_t>(years));
    for (const RecordRows &rows : files) {
        const std::vector<std::int32_t> *minutes = &rows.minutes;
        std::vector<std::int32_t> sorted;
        if (!std::is_sorted(minutes->begin(), minutes->end())) {
            sorted = *minutes;
            std::sort(sorted.begin(), sorted.end());
            minutes = &sorted;
        }
        size_t y = 0;
        for (size_t i = 1; i < minutes->size(); ++i) {
            const std::int32_t minute = (*minutes)[i];
            while (minute >= yearStarts[y + 1])
                ++y;
            if ((*minutes)[i - 1] >= yearStarts[y])
                spacing[y].add(std::int64_t(minute) - (*minutes)[i - 1]);
        }
    }
    return spacing;
}

// A year whose timestamps show their step this few times or fewer shows too
// little of it (a dry year listing a few rain intervals): it takes the step
// of the nearest year on either side that shows its own, where its
// timestamps lie on that step (the coarser of two).
constexpr std::int64_t FewDifferences = 12;

// The step of each year: given, or its timestamps' most common difference.
// A year with too few timestamps to tell takes a neighbour's step as above.
// Raises PluvionError for a step the timestamps contradict, or none at all to
// be told.
std::vector<int> YearSteps(const std::vector<TimeSpacing> &spacing, int firstYear, int given)
{
    std::vector<int> steps(spacing.size(), 0);
    std::vector<bool> sure(spacing.size(), false);
    for (size_t y = 0; y < spacing.size(); ++y) {
        const TimeSpacing &year = spacing[y];
        const int most = year.mostCommon();
        if (given > 0) {
            // A given step for records that are plainly coarser is refused:
            // every timestamp lies on a grid of a multiple of it, and that grid
            // is also the most common difference, as with 5-minute records read
            // at 1 minute, whose storms would be read as four dry minutes and
            // one wet one. Records at the given step with gaps, and listings of
            // rain intervals only, keep a difference of the step somewhere.
            if (year.divisor > given && year.divisor % given == 0 && most == year.divisor)
                throw PluvionError(QStringLiteral("%1 年记录的时间间隔为 %2 分钟，与指定的步长 %3 分钟不符")
                                       .arg(firstYear + int(y))
                                       .arg(year.divisor)
                                       .arg(given));
            steps[y] = given;
            sure[y] = true;
            continue;
        }
        if (most == 0)
            continue;
        if (60 % most != 0)
            throw PluvionError(QStringLiteral("%1 年记录中最常见的时间间隔为 %2 "
                                              "分钟，不能作为步长（应能整除 60 分钟），请指定步长")
                                   .arg(firstYear + int(y))
                                   .arg(most));
        steps[y] = most;
        sure[y] = year.counts[size_t(most)] > FewDifferences;
    }
    const std::vector<int> shown = steps;
    for (size_t y = 0; y < steps.size(); ++y) {
        if (sure[y])
            continue;
        int near = 0;
        const auto consider = [&](size_t n) {
            if (spacing[y].divisor == 0 || spacing[y].divisor % shown[n] == 0)
                near = std::max(near, shown[n]);
        };
        for (size_t n = y; n-- > 0;)
            if (sure[n]) {
                consider(n);
                break;
            }
        for (size_t n = y + 1; n < steps.size(); ++n)
            if (sure[n]) {
                consider(n);
                break;
            }
        if (near > 0)
            steps[y] = near;
    }
    // Without a neighbour, a year without two times takes the nearest year's step.
    for (size_t y = 0; y < steps.size(); ++y) {
        if (steps[y] > 0)
            continue;
        for (size_t d = 1; d < steps.size() && steps[y] == 0; ++d) {
            if (y >= d && steps[y - d] > 0)
                steps[y] = steps[y - d];
            else if (y + d < steps.size() && steps[y + d] > 0)
                steps[y] = steps[y + d];
        }
    }
    if (steps.empty() || steps.front() == 0)
        throw PluvionError(QStringLiteral("记录太少，无法判断记录的步长，请指定步长"));
    return steps;
}

// When the record spans too many years, the row farthest from the others: the
// earliest or the latest, whichever lies farther from the middle row's year.
void CheckSpan(const std::vector<RecordRows> &files, std::int32_t lowest, std::int32_t highest)
{
    const int firstYear = RecordYearOf(lowest);
    const int lastYear = RecordYearOf(highest);
    if (lastYear - firstYear + 1 <= MaxRecordSpanYears)
        return;
    std::vector<std::int32_t> all;
    for (const RecordRows &rows : files)
        all.insert(all.end(), rows.minutes.begin(), rows.minutes.end());
    const auto middle = all.begin() + qsizetype(all.size() / 2);
    std::nth_element(all.begin(), middle, all.end());
    const std::int64_t median = *middle;
    const std::int32_t outlier = median - lowest > highest - median ? lowest : highest;
    for (const RecordRows &rows : files)
        for (size_t r = 0; r < rows.minutes.size(); ++r)
            if (rows.minutes[r] == outlier)
                throw PluvionError(
                    RecordPlace(rows.file, rows.line(r), rows.timeColumn) +
                    QStringLiteral(
                        "时间 %1 远离其余记录：记录从 %2 年到 %3 年，跨越超过 %4 年，请检查时间是否有误")
                        .arg(RecordTimeText(outlier))
                        .arg(firstYear)
                        .arg(lastYear)
                        .arg(MaxRecordSpanYears));
}

// Where the row listed before (file f, row r) with the same minute is.
std::pair<size_t, size_t> EarlierRow(const std::vector<RecordRows> &files, std::int32_t minute, size_t f,
                                     size_t r)
{
    for (size_t g = 0; g <= f; ++g) {
        const size_t end = g == f ? r : files[g].minutes.size();
        for (size_t k = 0; k < end; ++k)
            if (files[g].minutes[k] == minute)
                return {g, k};
    }
    return {f, r};
}

} // namespace

QString CompletenessText(double percent, double threshold)
{
    // One decimal, or as many more as it takes to show on which side of the
    // threshold the share lies: 105,119 of 105,120 intervals are 99.999 %.
    for (int decimals = 1;; ++decimals) {
        const QString text = QString::number(percent, 'f', decimals);
        if (decimals >= 12 || (text.toDouble() < threshold) == (percent < threshold))
            return text;
    }
}

int RainRecord::usedYears() const
{
    return int(std::count_if(years.begin(), years.end(), [](const RecordYear &y) { return y.used; }));
}

bool RainRecord::mixedSteps() const
{
    return std::any_of(years.begin(), years.end(), [this](const RecordYear &y) { return y.step != step; });
}

int RainRecord::commonStep() const
{
    const bool anyUsed = usedYears() > 0;
    int common = step;
    for (const RecordYear &year : years)
        if (anyUsed ? year.used : year.rows > 0)
            common = std::lcm(common, year.step);
    return common;
}

QString RecordSeason::text() const
{
    return QStringLiteral("%1-%2").arg(first, 2, 10, QChar(u'0')).arg(last, 2, 10, QChar(u'0'));
}

QString RecordSeason::shown() const
{
    if (first <= last)
        return QStringLiteral("%1—%2 月").arg(first).arg(last);
    return QStringLiteral("%1—12 月及 1—%2 月").arg(first).arg(last);
}

RecordSeason ParseRecordSeason(const QString &text)
{
    static const QRegularExpression Months(QStringLiteral("^\\s*(\\d{1,2})\\s*-\\s*(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = Months.match(text.normalized(QString::NormalizationForm_KC));
    RecordSeason season;
    if (match.hasMatch()) {
        season.first = match.captured(1).toInt();
        season.last = match.captured(2).toInt();
    }
    if (!match.hasMatch() || season.first < 1 || season.first > 12 || season.last < 1 || season.last > 12)
        throw PluvionError(
            QStringLiteral("雨季“%1”应为起止月份，如 04-10（4 月至 10 月）").arg(ValueExcerpt(text)));
    return season;
}

QStringList RecordFilesOf(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files.append(path);
            continue;
        }
        // A folder that cannot be listed says why, rather than that it holds nothing.
        // (Listing a folder's files needs both reading and searching it.)
        if (access(QFile::encodeName(path).constData(), R_OK | X_OK) != 0)
            throw PluvionError(QStringLiteral("无法读取文件夹 %1：%2").arg(path, SystemErrorReason(errno)));
        const QDir folder(path);
        // Files that cannot be read are listed too, so that reading them names the reason.
        const QStringList names = folder.entryList({QStringLiteral("*.csv"), QStringLiteral("*.txt"),
                                                    QStringLiteral("*.CSV"), QStringLiteral("*.TXT")},
                                                   QDir::Files, QDir::Name);
        if (names.isEmpty())
            throw PluvionError(QStringLiteral("文件夹 %1 中没有 .csv 或 .txt 记录文件").arg(path));
        for (const QString &name : names)
            files.append(folder.filePath(name));
    }
    return files;
}

RainRecord MergeRecordRows(std::vector<RecordRows> files, const RecordSettings &settings)
{
    RainRecord record;
    record.gaps = settings.gaps;
    record.season = settings.season;
    record.minCompleteness = settings.minCompleteness;
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    for (const RecordRows &rows : files) {
        record.files.append(rows.file);
        record.rows += std::int64_t(rows.minutes.size());
        for (const std::int32_t minute : rows.minutes) {
            lowest = std::min(lowest, minute);
            highest = std::max(highest, minute);
        }
    }
    if (record.rows == 0)
        throw PluvionError(QStringLiteral("记录文件中没有任何记录"));
    CheckSpan(files, lowest, highest);
    const int firstYear = RecordYearOf(lowest);
    const int lastYear = RecordYearOf(highest);
    const int yearCount = lastYear - firstYear + 1;
    const std::vector<int> steps =
        YearSteps(SpacingByYear(files, firstYear, yearCount), firstYear, settings.step);
    record.step = std::accumulate(steps.begin(), steps.end(), 0, [](int a, int b) { return std::gcd(a, b); });
    record.stepDetected = settings.step <= 0;
    const int grid = record.step;

    record.start = RecordMinute(firstYear, 1, 1, 0, 0);
    for (int year = firstYear; year <= lastYear + 1; ++year)
        record.yearStarts.push_back((std::int64_t(RecordMinute(year, 1, 1, 0, 0)) - record.start) / grid);
    ReserveRecordValues(record.depths, size_t(record.yearStarts.back()));
    record.depths.assign(size_t(record.yearStarts.back()), Unlisted);
    record.years.resize(size_t(yearCount));
    // The season of each year as places in the series: [from, to) of each
    // run of months, two when it runs across the new year.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> seasons(static_cast<size_t>(yearCount));
    for (size_t y = 0; y < record.years.size(); ++y) {
        RecordYear &year = record.years[y];
        year.year = firstYear + int(y);
        year.step = steps[y];
        const auto place = [&](int month) {
            const std::int32_t minute = month > 12 ? RecordMinute(year.year + 1, 1, 1, 0, 0)
                                                   : RecordMinute(year.year, month, 1, 0, 0);
            return (std::int64_t(minute) - record.start) / grid;
        };
        const RecordSeason &season = settings.season;
        if (season.first <= season.last) {
            seasons[y].emplace_back(place(season.first), place(season.last + 1));
        } else {
            seasons[y].emplace_back(place(1), place(season.last + 1));
            seasons[y].emplace_back(place(season.first), place(13));
        }
        for (const auto &[from, to] : seasons[y])
            year.intervals += (to - from) / record.stride(y);
    }
    const auto inSeason = [&](size_t y, std::int64_t index) {
        return std::any_of(seasons[y].begin(), seasons[y].end(),
                           [index](const auto &run) { return index >= run.first && index < run.second; });
    };

    std::vector<std::int64_t> seasonRows(record.years.size(), 0);
    for (size_t f = 0; f < files.size(); ++f) {
        const RecordRows &rows = files[f];
        size_t y = 0;
        std::int64_t limit = 0;
        for (size_t r = 0; r < rows.minutes.size(); ++r) {
            const std::int32_t minute = rows.minutes[r];
            const std::int64_t offset = std::int64_t(minute) - record.start;
            const std::int64_t index = offset / grid;
            // Rows mostly come in time order: the year is found from the last one.
            if (r == 0 || index < record.yearStarts[y] || index >= record.yearStarts[y + 1]) {
                y = size_t(std::upper_bound(record.yearStarts.begin(), record.yearStarts.end(), index) -
                           record.yearStarts.begin() - 1);
                if (rows.statedStep > 0 && rows.statedStep != steps[y])
                    throw PluvionError(
                        QStringLiteral(
                            "文件 %1 的表头“%2”注明每 %3 分钟的雨量，而 %4 年记录的%5步长为 %6 分钟")
                            .arg(rows.file, ValueExcerpt(rows.depthHeader))
                            .arg(rows.statedStep)
                            .arg(record.years[y].year)
                            .arg(settings.step > 0 ? QStringLiteral("指定") : QString())
                            .arg(steps[y]));
                limit = std::llround(settings.maxDepthPerMinute * steps[y] * DepthPerMillimetre);
            }
            const int step = steps[y];
            if (offset % step != 0)
                throw PluvionError(
                    RecordPlace(rows.file, rows.line(r), rows.timeColumn) +
                    QStringLiteral("时间 %1 不在 %2 分钟步长的整点上").arg(RecordTimeText(minute)).arg(step));
            const std::int32_t depth = rows.depths[r];
            if (depth > limit)
                throw PluvionError(RecordPlace(rows.file, rows.line(r), rows.depthColumn) +
                                   QStringLiteral("雨量 %1 mm 超过了 %2 分钟内可能测得的上限 %3 mm")
                                       .arg(RecordDepthText(depth))
                                       .arg(step)
                                       .arg(RecordDepthText(limit)));
            std::int32_t &slot = record.depths[size_t(index)];
            if (slot != Unlisted) {
                if (slot == depth) {
                    ++record.duplicates;
                    continue;
                }
                const auto [g, k] = EarlierRow(files, minute, f, r);
                throw PluvionError(
                    QStringLiteral(
                        "文件 %1 第 %2 行与文件 %3 第 %4 行的时间同为 %5，雨量却不同（%6 与 %7 mm）")
                        .arg(files[g].file)
                        .arg(files[g].line(k))
                        .arg(rows.file)
                        .arg(rows.line(r))
                        .arg(RecordTimeText(minute), RecordDepthText(files[g].depths[k]),
                             RecordDepthText(depth)));
            }
            slot = depth;
            RecordYear &year = record.years[y];
            if (year.rows == 0 || minute < year.first)
                year.first = minute;
            if (year.rows == 0 || minute > year.last)
                year.last = minute;
            ++year.rows;
            year.total += depth;
            seasonRows[y] += inSeason(y, index);
        }
    }
    files.clear();
    files.shrink_to_fit();

    for (size_t y = 0; y < record.years.size(); ++y) {
        RecordYear &year = record.years[y];
        std::int32_t *begin = record.depths.data() + record.yearStarts[y];
        std::int32_t *end = record.depths.data() + record.yearStarts[y + 1];
        // A listed interval of a coarser year covers its places after the first.
        const std::int64_t stride = record.stride(y);
        if (stride > 1)
            for (std::int32_t *interval = begin; interval < end; interval += stride)
                if (*interval != Unlisted)
                    std::fill(interval + 1, interval + stride, std::int32_t(0));
        if (settings.gaps == RecordGaps::Zero && year.rows > 0) {
            std::replace(begin, end, Unlisted, std::int32_t(0));
            year.present = year.intervals;
        } else {
            std::replace(begin, end, Unlisted, MissingDepth);
            year.present = seasonRows[y];
        }
        if (year.rows == 0) {
            year.reason = QStringLiteral("没有任何记录");
        } else if (year.percent() < settings.minCompleteness) {
            year.reason = QStringLiteral("记录完整率 %1% 低于 %2%")
                              .arg(CompletenessText(year.percent(), settings.minCompleteness))
                              .arg(settings.minCompleteness, 0, 'g', 6);
        } else {
            year.used = true;
        }
    }
    return record;
}

RainRecord ReadRainRecord(const QStringList &paths, const RecordSettings &settings,
                          const RecordProgress &progress)
{
    const QStringList files = RecordFilesOf(paths);
    std::vector<qint64> sizes;
    qint64 total = 0;
    for (const QString &file : files) {
        sizes.push_back(std::max<qint64>(QFileInfo(file).size(), 1));
        total += sizes.back();
    }
    // Reading is most of the work: 90 % of the progress.
    std::vector<RecordRows> rows;
    qint64 before = 0;
    ReportRecordProgress(progress, 0);
    for (qsizetype f = 0; f < files.size(); ++f) {
        rows.push_back(ReadRecordFile(files[f], settings.format, [&](qint64 read) {
            ReportRecordProgress(progress,
                                 0.9 * double(before + std::min(read, sizes[size_t(f)])) / double(total));
        }));
        before += sizes[size_t(f)];
    }
    RainRecord record = MergeRecordRows(std::move(rows), settings);
    ReportRecordProgress(progress, 1);
    return record;
}
