#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

namespace tallyhive {

// What every list of rows shows QML: its length. The rows themselves are typed, in RowList.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

signals:
    void countChanged();
};

// A list of typed rows for a QML view. `Row` is a value with `operator==`, a `roleNames()` table of
// its roles (from Qt::UserRole on) and `data(role)`. `setRows` announces only what differs from the
// rows shown before, role by role, so a view keeps its scroll position and its delegates when one row
// of thousands changes, and a delegate redoes only what changed. Main thread.
template <typename Row>
class RowList : public RowListModel {
public:
    using RowListModel::RowListModel;

    const std::vector<Row>& rows() const { return rows_; }

    void setRows(std::vector<Row> rows) {
        const size_t before = rows_.size(), after = rows.size();
        size_t prefix = 0;
        while (prefix < before && prefix < after && rows_[prefix] == rows[prefix]) ++prefix;
        if (prefix == before && prefix == after) return;
        size_t suffix = 0;
        while (suffix < before - prefix && suffix < after - prefix && rows_[before - 1 - suffix] == rows[after - 1 - suffix])
            ++suffix;

        // The rows between the equal ends: the first ones are changed in place, the rest come or go.
        const size_t oldMiddle = before - prefix - suffix, newMiddle = after - prefix - suffix;
        const size_t common = std::min(oldMiddle, newMiddle);
        for (size_t i = prefix; i < prefix + common; ++i) {
            if (rows_[i] == rows[i]) continue;
            // Only the roles that changed: a delegate then redoes only what shows them.
            QList<int> changed;
            for (int role : Row::roleNames().keys())
                if (rows_[i].data(role) != rows[i].data(role)) changed << role;
            rows_[i] = std::move(rows[i]);
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, changed);
        }
        if (newMiddle > oldMiddle) {
            const size_t first = prefix + common, count = newMiddle - oldMiddle;
            beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                         std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first)),
                         std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first + count)));
            endInsertRows();
        } else if (oldMiddle > newMiddle) {
            const size_t first = prefix + common, count = oldMiddle - newMiddle;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                        rows_.begin() + static_cast<std::ptrdiff_t>(first + count));
            endRemoveRows();
        }
        if (before != after) emit countChanged();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.size()) return {};
        return rows_[static_cast<size_t>(index.row())].data(role);
    }
    QHash<int, QByteArray> roleNames() const override { return Row::roleNames(); }

private:
    std::vector<Row> rows_;
};

}  // namespace tallyhive
