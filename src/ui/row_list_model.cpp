/*
 * Keeps rows as maps from role name to value and serves them to a view. Replacing the rows
 * compares old and new from both ends and announces only the stretch in between, so the view can
 * keep what it has for the rest.
 */
#include "ui/row_list_model.h"

#include <algorithm>

namespace tallyhive {

RowListModel::RowListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

void RowListModel::setRows(QList<QVariantMap> rows) {
    const qsizetype before = rows_.size(), after = rows.size();
    qsizetype prefix = 0;
    while (prefix < before && prefix < after && rows_[prefix] == rows[prefix]) ++prefix;
    if (prefix == before && prefix == after) return;
    qsizetype suffix = 0;
    // The limits keep a row from being counted at both ends. Going from A A to A, the prefix takes
    // one row and the suffix none, which leaves one row to remove.
    while (suffix < before - prefix && suffix < after - prefix &&
           rows_[before - 1 - suffix] == rows[after - 1 - suffix])
        ++suffix;

    // The rows between the equal ends: the first ones are changed in place, the rest come or go.
    const qsizetype oldMiddle = before - prefix - suffix, newMiddle = after - prefix - suffix;
    // From A B to A X Y B the prefix and suffix are 1 each, so nothing is changed in place and
    // rows 1 to 2 are inserted.
    const qsizetype common = std::min(oldMiddle, newMiddle);
    for (qsizetype i = prefix; i < prefix + common; ++i) {
        if (rows_[i] == rows[i]) continue;
        // Stored before the signal, because a view may read the row back while handling it.
        rows_[i] = rows[i];
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
    if (newMiddle > oldMiddle) {
        const qsizetype first = prefix + common, count = newMiddle - oldMiddle;
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
        rows_.insert(first, count, QVariantMap());
        // Filled before endInsertRows, after which views read the new rows.
        for (qsizetype i = first; i < first + count; ++i) rows_[i] = rows[i];
        endInsertRows();
    } else if (oldMiddle > newMiddle) {
        const qsizetype first = prefix + common, count = oldMiddle - newMiddle;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
        rows_.remove(first, count);
        endRemoveRows();
    }
    // Comes last, when the rows are complete; a change of content alone does not emit it.
    if (before != after) emit countChanged();
}

QVariant RowListModel::get(int row, const QString& role) const {
    if (row < 0 || row >= rows_.size()) return {};
    return rows_[row].value(role);
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // A role's number is its place in `roles_` counted from Qt::UserRole, matching roleNames:
    // UserRole + 2 reads the value under `roles_[2]`.
    const int which = role - Qt::UserRole;
    if (!index.isValid() || row < 0 || row >= rows_.size() || which < 0 || which >= roles_.size()) return {};
    return rows_[row].value(QString::fromLatin1(roles_[which]));
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + static_cast<int>(i), roles_[i]);
    return names;
}

}  // namespace tallyhive
