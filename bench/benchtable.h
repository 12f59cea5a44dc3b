#pragma once
// Repeated timings and the table they are printed in: one row per figure, each the median of its
// runs with the spread around it.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace kzbench {

struct Figure {
    QString name;
    std::vector<double> ms; // one entry per run
    double goalMs = 0;      // 0: no goal, shown for information
};

inline double quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const auto lo = std::size_t(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

class Table {
public:
    void add(Figure f) { rows_.push_back(std::move(f)); }

    // Prints the table; true when every figure with a goal meets it by its median.
    bool print(QTextStream &out) const
    {
        const QStringList head{QStringLiteral("figure"), QStringLiteral("runs"), QStringLiteral("median ms"),
                               QStringLiteral("IQR ms"), QStringLiteral("min..max ms"), QStringLiteral("goal"),
                               QStringLiteral("")};
        std::vector<QStringList> lines{head};
        bool allMet = true;
        for (const Figure &f : rows_) {
            const double med = quantile(f.ms, 0.5);
            const bool met = f.goalMs <= 0 || med < f.goalMs;
            allMet = allMet && met;
            const auto num = [](double v) { return QString::number(v, 'f', 1); };
            lines.push_back({f.name, QString::number(f.ms.size()), num(med),
                             num(quantile(f.ms, 0.25)) + QStringLiteral("..") + num(quantile(f.ms, 0.75)),
                             num(quantile(f.ms, 0)) + QStringLiteral("..") + num(quantile(f.ms, 1)),
                             f.goalMs > 0 ? QStringLiteral("< %1").arg(f.goalMs) : QStringLiteral("-"),
                             f.goalMs > 0 ? (met ? QStringLiteral("ok") : QStringLiteral("MISSED")) : QString()});
        }
        std::vector<qsizetype> width(head.size(), 0);
        for (const QStringList &l : lines)
            for (qsizetype i = 0; i < l.size(); ++i) width[std::size_t(i)] = std::max(width[std::size_t(i)], l[i].size());
        for (std::size_t r = 0; r < lines.size(); ++r) {
            QString row;
            for (qsizetype i = 0; i < lines[r].size(); ++i) {
                // The name is left-aligned, the figures right-aligned.
                const QString cell = i == 0 ? lines[r][i].leftJustified(width[0]) : lines[r][i].rightJustified(width[std::size_t(i)]);
                row += (i ? QStringLiteral("  ") : QString()) + cell;
            }
            while (row.endsWith(QLatin1Char(' '))) row.chop(1);
            out << row << '\n';
            if (r == 0) out << QString(row.size(), QLatin1Char('-')) << '\n';
        }
        out.flush();
        return allMet;
    }

private:
    std::vector<Figure> rows_;
};

} // namespace kzbench
