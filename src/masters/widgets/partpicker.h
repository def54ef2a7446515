#pragma once

#include "picktable.h"

#include "masters/composites.h"

#include <optional>
#include <vector>

namespace vela::masters {

// 複合単価 (TFORM_BUI): the parts (部位) of the composites to choose one from. OK, Enter or a
// double-click take the current row (BUI_PICK).
class PartPicker : public PickTable
{
    Q_OBJECT
public:
    explicit PartPicker(QWidget *parent = nullptr);

    std::optional<Part> pick(const std::vector<Part> &parts);
};

} // namespace vela::masters
