// Confidence bands by resampling years: their coverage of a known truth,
// their narrowing with more years, reproducibility whatever the threads,
// failed resamples counted and named, and the band table file's bytes.
#include "fit/Bootstrap.h"

#include "fit/BandTable.h"
#include "model/PluvionError.h"
#include "records/RecordBootstrap.h"

#include <QStringEncoder>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

const std::vector<double> Durations{10, 30, 60, 120};

// A known population of annual maximum depths for each duration: the mean
// intensity falls with the duration as 8 / (t + 8)^0.7, Cv 0.45.
DistributionFit Population(FrequencyDistribution distribution, double minutes)
{
    DistributionFit fit;
    fit.distribution = distribution;
    fit.mean = minutes * 8.0 / std::pow(minutes + 8.0, 0.7);
    fit.cv = 0.45;
    fit.cs = distribution == FrequencyDistribution::PearsonIII ? 1.5 : 1.1395;
    return fit;
}

// `years` annual maxima drawn from the population: one uniform draw a year
// serves every duration, so a year's storm is large or small in all of them.
SampleTable DrawYears(FrequencyDistribution distribution, int years, std::mt19937_64 &random)
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    SampleTable table;
    table.durations = Durations;
    table.samples.resize(Durations.size());
    for (int y = 0; y < years; ++y) {
        const double u = uniform(random);
        for (size_t d = 0; d < Durations.size(); ++d)
            table.samples[d].push_back(DistributionQuantile(Population(distribution, Durations[d]), u));
    }
    return table;
}

BootstrapSettings Settings(FrequencyDistribution distribution, int resamples)
{
    BootstrapSettings settings;
    settings.fit.input = FitInputKind::Samples;
    settings.fit.frequency.distribution = distribution;
    settings.fit.frequency.periods = {2, 10, 50};
    settings.resamples = resamples;
    return settings;
}

// Records of `years` years: one window per year and duration, its peak
// somewhere in the window, one dry year without any.
RecordSamples RecordYears(int years, SamplingMethod method)
{
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    RecordSamples samples;
    samples.method = method;
    samples.years = years;
    for (int t : {5, 10, 30, 60, 120})
        samples.durations.push_back({t, {}});
    for (int y = 0; y < years - 1; ++y) {
        const double u = uniform(random);
        for (DurationWindows &series : samples.durations) {
            // Annual multiple: a year gives two storms, listed largest first below.
            for (int storm = 0; storm < (method == SamplingMethod::AnnualMultiple ? 2 : 1); ++storm) {
                const double depth = DistributionQuantile(
                    Population(FrequencyDistribution::Gumbel, series.duration), storm ? u * 0.5 + 0.5 : u);
                series.windows.push_back(
                    {0, std::int64_t(depth * 1000), int(uniform(random) * series.duration), 1990 + y, 0});
            }
        }
    }
    if (method == SamplingMethod::AnnualMultiple)
        for (DurationWindows &series : samples.durations)
            std::sort(series.windows.begin(), series.windows.end(),
                      [](const RecordWindow &a, const RecordWindow &b) { return a.depth > b.depth; });
    return samples;
}

// Every number of a result, as bytes.
QByteArray Bytes(const BootstrapResult &result)
{
    QByteArray bytes;
    const auto add = [&bytes](const Band &band) {
        bytes.append(reinterpret_cast<const char *>(&band), sizeof band);
    };
    for (const Band &band : result.table)
        add(band);
    for (const Band &band : result.formula)
        add(band);
    for (const Band *band : {&result.a1, &result.c, &result.b, &result.n})
        add(*band);
    if (result.r)
        add(*result.r);
    for (const TotalFormula &formula : result.formulas)
        for (double value : {formula.a1, formula.c, formula.b, formula.n})
            bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    return bytes;
}

} // namespace

// Repeating the whole record many times, the 90 % band of each i–t–P cell
// must cover the population's value in about 90 % of the repetitions.
//
// The tolerance: with R repetitions the share covered has a binomial standard
// error of sqrt(0.9 × 0.1 / R), 0.021 for R = 200 and 0.03 for R = 100 (the
// cells of one repetition move together, so they count as one). Percentile
// bands from 30 years under-cover: the resampled years never hold a storm
// rarer than the largest observed, and the spread of 30 years is itself
// mostly too small, so the bands of the 10- and 50-year values come out a
// little short; published simulations put such bands at about 80–85 %, and
// these populations give 0.79 (Gumbel) and 0.84 (Pearson III). The share
// must lie between 0.74 (0.90 less 0.10 of known under-coverage and about
// three standard errors) and 0.97 (three above the nominal 0.90): a band of
// the wrong level (a 50 % band covers about half the time) or twice too wide
// (nearly always) falls outside.
TEST(BootstrapTest, NinetyPercentBandsCoverTheTruthAboutNinePerTenRepetitions)
{
    const struct
    {
        FrequencyDistribution distribution;
        int repetitions;
        int resamples;
    } cases[] = {{FrequencyDistribution::Gumbel, 200, 200}, {FrequencyDistribution::PearsonIII, 100, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(DistributionName(c.distribution).toStdString());
        std::mt19937_64 random(2026);
        BootstrapSettings settings = Settings(c.distribution, c.resamples);
        settings.banded = BandedResults::TableOnly;
        int covered = 0, cells = 0;
        for (int rep = 0; rep < c.repetitions; ++rep) {
            SCOPED_TRACE(rep);
            const SampleTable samples = DrawYears(c.distribution, 30, random);
            const BootstrapResult result = RunBootstrap(SampleTableResampling(samples), settings);
            const IntensityTable &table = result.estimate.table;
            for (size_t d = 0; d < table.durations.size(); ++d) {
                for (size_t p = 0; p < table.periods.size(); ++p) {
                    if (table.periods[p] != 10 && table.periods[p] != 50)
                        continue;
                    const double truth = DistributionQuantile(Population(c.distribution, table.durations[d]),
                                                              1 / table.periods[p]) /
                                         table.durations[d];
                    const Band &band = result.tableBand(d, p);
                    covered += band.lower <= truth && truth <= band.upper;
                    ++cells;
                }
            }
        }
        const double share = double(covered) / cells;
        EXPECT_GT(share, 0.74);
        EXPECT_LT(share, 0.97);
    }
}

// A band's width falls as one over the root of the years: four times the
// years, about half the width.
TEST(BootstrapTest, FourTimesTheYearsHalveTheBand)
{
    std::mt19937_64 random(7);
    const BootstrapSettings settings = Settings(FrequencyDistribution::Gumbel, 200);
    double width30 = 0, width120 = 0;
    for (int rep = 0; rep < 4; ++rep) {
        for (const int years : {30, 120}) {
            const BootstrapResult result = RunBootstrap(
                SampleTableResampling(DrawYears(FrequencyDistribution::Gumbel, years, random)), settings);
            double &width = years == 30 ? width30 : width120;
            for (const Band &band : result.table)
                width += band.relativeHalfWidth();
            width += result.a1.relativeHalfWidth();
        }
    }
    EXPECT_NEAR(width120 / width30, 0.5, 0.12);
}

// Same input, B and seed: the same bytes with one thread or three, from the
// records (annual maximum and annual multiple) as from a table; another seed
// gives another band. The estimate is the plain fit, and r's estimate the
// records' measured r.
TEST(BootstrapTest, SameSeedSameBytesWhateverTheThreadsAnotherSeedAnotherBand)
{
    for (const SamplingMethod method : {SamplingMethod::AnnualMaximum, SamplingMethod::AnnualMultiple}) {
        SCOPED_TRACE(SamplingMethodName(method).toStdString());
        RecordAnalysis analysis;
        analysis.samples = RecordYears(25, method);
        analysis.peak = MeasurePeakRatio(analysis.samples);
        BootstrapSettings settings;
        settings.fit.frequency.distribution = DefaultDistribution(method);
        settings.resamples = 60;
        settings.seed = 99;
        settings.threads = 1;
        const BootstrapResult one = BootstrapRecords(analysis, settings);
        settings.threads = 3;
        const BootstrapResult three = BootstrapRecords(analysis, settings);
        settings.seed = 100;
        const BootstrapResult other = BootstrapRecords(analysis, settings);

        EXPECT_EQ(Bytes(one), Bytes(three));
        EXPECT_NE(Bytes(one), Bytes(other));
        EXPECT_EQ(one.years, 25u);

        FitSettings plain;
        plain.frequency.distribution = settings.fit.frequency.distribution;
        const FitOutcome fit = FitRecordSamples(analysis, plain);
        EXPECT_EQ(one.estimate.table.values, fit.table.values);
        EXPECT_EQ(one.a1.estimate, fit.total.a1);
        EXPECT_EQ(one.n.estimate, fit.total.n);
        ASSERT_TRUE(one.r);
        EXPECT_DOUBLE_EQ(one.r->estimate, analysis.peak.r);
        EXPECT_LT(one.r->lower, one.r->upper);
        EXPECT_TRUE(one.estimate.records);
        for (size_t cell = 0; cell < one.table.size(); ++cell) {
            EXPECT_LE(one.table[cell].lower, one.table[cell].upper);
            EXPECT_LE(one.formula[cell].lower, one.formula[cell].upper);
        }
    }
}

// The resampling analyses each duration on its own thread and fits only the
// chosen distribution: its table and fits are those of the full analysis,
// to the last bit.
TEST(BootstrapTest, TheResamplesAnalysisGivesTheFullAnalysisNumbers)
{
    std::mt19937_64 random(5);
    for (const auto distribution : {FrequencyDistribution::PearsonIII, FrequencyDistribution::Gumbel}) {
        const SampleTable samples = DrawYears(distribution, 40, random);
        FrequencySettings settings;
        settings.distribution = distribution;
        const FrequencyResult full = AnalyseSamples(samples, settings);
        const FrequencyResult alone = AnalyseSamples(samples, settings, AnalysisScope::ChosenOnCallingThread);
        EXPECT_EQ(full.table.values, alone.table.values);
        ASSERT_EQ(full.chosen.size(), alone.chosen.size());
        for (size_t d = 0; d < full.chosen.size(); ++d) {
            EXPECT_EQ(full.chosen[d].cs, alone.chosen[d].cs);
            EXPECT_EQ(full.chosen[d].cv, alone.chosen[d].cv);
        }
        EXPECT_TRUE(alone.rmsByDistribution.empty());
    }
}

// A resample that draws only the years whose 10-minute depths are all the
// same cannot be analysed: it is counted, the first few are named with their
// reason, and the band comes from the others.
TEST(BootstrapTest, FailedResamplesAreCountedAndNamed)
{
    SampleTable samples;
    samples.durations = {10, 30, 60};
    // 12.2 is not exact in binary: the spread of five such samples is rounding alone.
    samples.samples = {
        {30, 12.2, 12.2, 12.2, 12.2, 12.2}, {50, 22, 25, 20, 27, 24}, {70, 33, 36, 30, 38, 35}};
    BootstrapSettings settings = Settings(FrequencyDistribution::Gumbel, 200);
    const BootstrapResult result = RunBootstrap(SampleTableResampling(samples), settings);

    // The first year is missed by (5/6)^6 of the draws, about 67 of 200.
    EXPECT_GT(result.failed, 40);
    EXPECT_LT(result.failed, 100);
    ASSERT_EQ(result.failures.size(), NamedFailures);
    EXPECT_LT(result.failures[0].index, result.failures[1].index);
    EXPECT_EQ(result.failures[0].reason, QStringLiteral("历时 10 分钟的样本全都相同，无法进行频率分析。"));
    EXPECT_EQ(result.formulas.size(), size_t(200 - result.failed));
    // Counted by reason: all of them for the one reason there is.
    ASSERT_EQ(result.reasons.size(), 1u);
    EXPECT_EQ(result.reasons[0].count, result.failed);
    EXPECT_EQ(result.reasons[0].first, result.failures[0].index);
    const QString sentence = BootstrapSentence(result);
    EXPECT_TRUE(sentence.endsWith(
        QStringLiteral("其中 %1 次拟合失败，未计入区间：历时 10 分钟的样本全都相同，无法进行频率分析（%1 "
                       "次，首次为第 %2 次）。")
            .arg(result.failed)
            .arg(result.failures[0].index + 1)))
        << sentence.toStdString();

    // When the fit of all the years fails, nothing is shown but its reason.
    samples.samples[0].assign(6, 12.2);
    try {
        RunBootstrap(SampleTableResampling(samples), settings);
        FAIL() << "a table no resample can fit gave bands";
    } catch (const PluvionError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("样本全都相同")))
            << error.description().toStdString();
    }
}

// Linear interpolation between order statistics.
TEST(BootstrapTest, PercentilesInterpolateBetweenOrderStatistics)
{
    const std::vector<double> values{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    const struct
    {
        double share, value;
    } cases[] = {{0.0, 1}, {0.05, 2}, {0.5, 11}, {0.95, 20}, {1.0, 21}, {0.125, 3.5}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Percentile(values, c.share), c.value) << c.share;
    EXPECT_EQ(Percentile({4.0}, 0.05), 4.0);
}

// The band table file: a Chinese header naming the level and the units, a
// row per duration and period, 4 decimals, GBK, CR LF; and the texts around it.
TEST(BootstrapTest, TheBandFileAndTexts)
{
    BootstrapResult result;
    result.unit = ResamplingUnit::Years;
    result.years = 30;
    result.resamples = 1000;
    result.seed = DefaultBootstrapSeed;
    result.level = 90;
    result.estimate.table.durations = {60};
    result.estimate.table.periods = {50};
    result.estimate.table.values = {1.23456};
    result.estimate.total = {10.0, 0.8, 10.0, 0.7, Logarithm::Lg, 0};
    result.table = {{1.23456, 1.1, 1.38004}};
    result.formula = {{1.2, 1.05, 1.375}};
    result.formulas = {{9.0, 0.8, 10.0, 0.7, Logarithm::Lg, 0}, {11.0, 0.8, 10.0, 0.7, Logarithm::Lg, 0}};

    QStringEncoder gbk("GBK");
    const QByteArray header = gbk.encode(
        QStringLiteral("历时(min),重现期(a),表中雨强(mm/min),表中雨强90%下限(mm/min),表中雨强90%上限(mm/min),"
                       "公式雨强(mm/min),公式雨强90%下限(mm/min),公式雨强90%上限(mm/min)"));
    EXPECT_EQ(BandTableFileBytes(result), header + "\r\n60,50,1.2346,1.1000,1.3800,1.2000,1.0500,1.3750\r\n");

    const double i = FormulaIntensity(result.estimate.total, 60, 50);
    EXPECT_EQ(BandReading(result, 50, 60),
              QStringLiteral("P = 50 a，t = 60 min：i = %1 mm/min（90%：%2 ~ %3）")
                  .arg(i * 1.0, 0, 'f', 4)
                  .arg(i * 0.9 + i * 0.2 * 0.05, 0, 'f', 4)
                  .arg(i * 0.9 + i * 0.2 * 0.95, 0, 'f', 4));
    EXPECT_EQ(BootstrapSentence(result),
              QStringLiteral(
                  "按年重抽样：从所用的 30 年中有放回地抽取 30 年，各历时取抽到年份的样本，重新进行频率分析和"
                  "总公式拟合，共 1000 次（随机种子 %1）；90%区间的下限、上限为各次结果的 5%、95% "
                  "分位数（线性插值）。各次拟合均成功。")
                  .arg(DefaultBootstrapSeed));
}

// Settings out of range are refused before any work; the progress reaches
// the whole, and a progress that answers false stops the work.
TEST(BootstrapTest, SettingsAreCheckedAndTheWorkCanBeStopped)
{
    std::mt19937_64 random(1);
    const ResamplingInput input = SampleTableResampling(DrawYears(FrequencyDistribution::Gumbel, 20, random));
    const struct
    {
        int resamples;
        double level;
        const char *message;
    } bad[] = {{1, 90, "重抽样次数 1 太少，至少需要 2 次。"},
               {100001, 90, "重抽样次数 100001 超过上限 100000 次。"},
               {100, 0, "置信水平 0% 无效：须大于 0 且小于 100。"},
               {100, 100, "置信水平 100% 无效：须大于 0 且小于 100。"}};
    for (const auto &c : bad) {
        BootstrapSettings settings = Settings(FrequencyDistribution::Gumbel, c.resamples);
        settings.level = c.level;
        try {
            RunBootstrap(input, settings);
            ADD_FAILURE() << c.message;
        } catch (const PluvionError &error) {
            EXPECT_EQ(error.description(), QString::fromUtf8(c.message));
        }
    }

    BootstrapSettings settings = Settings(FrequencyDistribution::Gumbel, 50);
    settings.banded = BandedResults::TableOnly;
    double last = 0;
    RunBootstrap(input, settings, [&last](double share) {
        last = share;
        return true;
    });
    EXPECT_EQ(last, 1.0);
    try {
        RunBootstrap(input, settings, [](double share) { return share < 0.2; });
        ADD_FAILURE() << "a stopped resampling gave bands";
    } catch (const PluvionError &error) {
        EXPECT_EQ(error.kind(), PluvionErrorKind::Cancelled);
    }
}

// A resample draws whole years: the same drawn years serve every duration.
// With each year's depths in the same proportion in every duration, every
// resample's series are in that proportion too, and so the bands of every
// duration are the same share of their estimate; years drawn apart per
// duration would scatter them.
TEST(BootstrapTest, TheDrawnYearsServeEveryDuration)
{
    RecordSamples samples;
    samples.years = 20; // the last year dry
    for (int t : {5, 10, 30, 60, 120})
        samples.durations.push_back({t, {}});
    std::mt19937_64 random(8);
    for (int y = 0; y < 19; ++y) {
        const std::int64_t depth = 5000 + std::int64_t(random() % 20000);
        for (size_t d = 0; d < samples.durations.size(); ++d)
            samples.durations[d].windows.push_back({0, depth * std::int64_t(d + 1), 0, 2000 + y, 0});
    }
    BootstrapSettings settings = Settings(FrequencyDistribution::Gumbel, 100);
    settings.banded = BandedResults::TableOnly;
    const BootstrapResult result = RunBootstrap(RecordResampling(samples), settings);
    EXPECT_EQ(result.years, 20u);
    const size_t periods = result.estimate.table.periods.size();
    for (size_t d = 1; d < samples.durations.size(); ++d) {
        for (size_t p = 0; p < periods; ++p) {
            const Band &first = result.tableBand(0, p), &band = result.tableBand(d, p);
            EXPECT_NEAR(band.lower / band.estimate, first.lower / first.estimate, 1e-12);
            EXPECT_NEAR(band.upper / band.estimate, first.upper / first.estimate, 1e-12);
        }
    }
    EXPECT_LT(result.tableBand(0, 0).lower, result.tableBand(0, 0).upper);
}

// Annual multiple samples of three rainy years that all lie in two of them:
// a resample drawing the third year three times has no samples, and the
// band text says so, apart from any other reason.
TEST(BootstrapTest, ADrawWithoutSamplesIsCountedWithItsReason)
{
    ResamplingInput input;
    input.years = 3;
    std::mt19937_64 random(5);
    for (const double t : Durations) {
        ResampledDuration series;
        series.duration = t;
        series.keep = 12;
        for (size_t k = 0; k < 12; ++k)
            series.samples.push_back({t * (1 + double(random() % 1000) / 500), k % 2, 0});
        input.durations.push_back(std::move(series));
    }
    BootstrapSettings settings = Settings(FrequencyDistribution::Exponential, 200);
    settings.banded = BandedResults::TableOnly;
    const BootstrapResult result = RunBootstrap(input, settings);
    // (1/3)^3 of 200 draws: about 7.
    EXPECT_GT(result.failed, 2);
    EXPECT_LT(result.failed, 16);
    ASSERT_EQ(result.reasons.size(), 1u);
    EXPECT_EQ(result.reasons[0].reason, QStringLiteral("抽到的年份都没有历时 10 分钟的样本。"));
    EXPECT_TRUE(BootstrapSentence(result).contains(
        QStringLiteral(
            "其中 %1 次拟合失败，未计入区间：抽到的年份都没有历时 10 分钟的样本（%1 次，首次为第 %2 次）")
            .arg(result.failed)
            .arg(result.reasons[0].first + 1)));
}

// A sample table's row is drawn whole: a blank cell leaves the row's other
// samples in it, and a line of notes is no row.
TEST(BootstrapTest, ASampleTableIsDrawnByWholeRows)
{
    const SampleTable table = ParseSampleTable(QByteArrayLiteral("年份,10,30,60\n"
                                                                 "2001,10,20,30\n"
                                                                 "2002,,22,33\n"
                                                                 "2003,12,,36\n"
                                                                 "注：2003 年 30 分钟缺测\n"
                                                                 "2004,13,26,39\n"));
    const ResamplingInput input = SampleTableResampling(table);
    EXPECT_EQ(input.years, 4u);
    // Each sample is in the row of its year: the depths are 1, 2 and 3 times
    // a row's number.
    const std::vector<std::vector<size_t>> rows{{0, 2, 3}, {0, 1, 3}, {0, 1, 2, 3}};
    const double perRow[] = {10, 11, 12, 13};
    for (size_t d = 0; d < 3; ++d) {
        ASSERT_EQ(input.durations[d].samples.size(), rows[d].size()) << d;
        for (size_t k = 0; k < rows[d].size(); ++k) {
            EXPECT_EQ(input.durations[d].samples[k].year, rows[d][k]) << d << " " << k;
            EXPECT_EQ(input.durations[d].samples[k].depth, perRow[rows[d][k]] * double(d + 1))
                << d << " " << k;
        }
    }
    BootstrapSettings settings = Settings(FrequencyDistribution::Gumbel, 50);
    settings.banded = BandedResults::TableOnly;
    const BootstrapResult result = RunBootstrap(input, settings);
    EXPECT_EQ(result.years, 4u);
    EXPECT_TRUE(BootstrapSentence(result).startsWith(
        QStringLiteral("按行重抽样：样本表未注明各样本的年份，从表中有样本的 4 行中有放回地抽取 4 行")))
        << BootstrapSentence(result).toStdString();
}
