/*
 * Takes the column count from the keys set in info, whatever the parent.
 */
#include "HXModel.h"

namespace Tivor::Gui {

int HXModel::columnCount(const QModelIndex& /*parent*/) const
{
    return static_cast<int>(_info.size());
}

} // namespace Tivor::Gui
