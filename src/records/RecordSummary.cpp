#include "records/RecordSummary.h"

#include <cmath>

QString RecordReadLine(const RainRecord &record)
{
    QString line = QStringLiteral("记录文件 %1 个，共 %2 行").arg(record.files.size()).arg(record.rows);
    if (record.duplicates > 0)
        line += QStringLiteral("（其中重复的 %1 行只计一次）").arg(record.duplicates);
    QString steps = QString::number(record.step);
    if (record.mixedSteps()) {
        // "5 分钟（2001—2003 年）、1 分钟（2004—2006 年）": each run of years at one step.
        QStringList runs;
        for (size_t y = 0; y < record.years.size();) {
            size_t last = y;
            while (last + 1 < record.years.size() && record.years[last + 1].step == record.years[y].step)
                ++last;
            const RecordYear &first = record.years[y];
            runs.append(QStringLiteral("%1 分钟（%2 年）")
                            .arg(first.step)
                            .arg(last == y
                                     ? QString::number(first.year)
                                     : QStringLiteral("%1—%2").arg(first.year).arg(record.years[last].year)));
            y = last + 1;
        }
        steps = runs.join(QStringLiteral("、"));
    } else {
        steps += QStringLiteral(" 分钟");
    }
    line += QStringLiteral("；步长 %1%2；未列出的时段按%3计")
                .arg(steps)
                .arg(record.stepDetected ? QStringLiteral("（由记录判断）") : QString())
                .arg(record.gaps == RecordGaps::Zero ? QStringLiteral("无雨") : QStringLiteral("缺测"));
    if (!record.season.wholeYear())
        line += QStringLiteral("；完整率按 %1的雨季计").arg(record.season.shown());
    return line;
}

QStringList RecordYearLines(const RainRecord &record)
{
    const QString completeness = record.season.wholeYear()
                                     ? QStringLiteral("完整率")
                                     : QStringLiteral("完整率（%1）").arg(record.season.shown());
    QStringList lines{
        QStringLiteral("年份,首条记录,末条记录,记录行数,步长(min),%1,总雨量(mm),说明").arg(completeness)};
    int used = 0;
    for (const RecordYear &year : record.years) {
        used += year.used;
        lines.append(QStringLiteral("%1,%2,%3,%4,%5,%6%,%7,%8")
                         .arg(year.year)
                         .arg(year.rows > 0 ? RecordTimeText(year.first) : QString())
                         .arg(year.rows > 0 ? RecordTimeText(year.last) : QString())
                         .arg(year.rows)
                         .arg(year.rows > 0 ? QString::number(year.step) : QString())
                         .arg(CompletenessText(year.percent(), record.minCompleteness))
                         .arg(RecordDepthText(year.total))
                         .arg(year.used ? QStringLiteral("使用") : QStringLiteral("未使用：") + year.reason));
    }
    lines.append(
        QStringLiteral("使用 %1 年，未使用 %2 年（完整率下限 %3%%4）")
            .arg(used)
            .arg(record.years.size() - size_t(used))
            .arg(record.minCompleteness, 0, 'g', 6)
            .arg(record.season.wholeYear()
                     ? QString()
                     : QStringLiteral("，按 %1的雨季计，样本仍取自全年").arg(record.season.shown())));
    return lines;
}

QStringList PeakRatioLines(const PeakRatio &peak)
{
    QStringList lines{QStringLiteral("历时(min),样本数,r均值,标准差,计入r")};
    QStringList used;
    for (const DurationPeakRatio &d : peak.durations) {
        lines.append(QStringLiteral("%1,%2,%3,%4,%5")
                         .arg(d.duration)
                         .arg(d.events)
                         .arg(d.events ? QString::number(d.mean, 'f', 3) : QString())
                         .arg(d.events ? QString::number(d.deviation, 'f', 3) : QString())
                         .arg(d.used ? QStringLiteral("是") : QStringLiteral("否")));
        if (d.used)
            used.append(QString::number(d.duration));
    }
    if (std::isnan(peak.r))
        lines.append(
            QStringLiteral("没有足够长（至少 %1 个记录步长）的历时，无法确定峰值比例 r").arg(MinPeakSteps));
    else
        lines.append(QStringLiteral("峰值比例 r = %1（历时 %2 分钟的平均）")
                         .arg(QString::number(peak.r, 'f', 3), used.join(QStringLiteral("、"))));
    lines.append(peak.notes);
    return lines;
}
