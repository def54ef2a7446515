#include "columntext.h"

namespace vela::tools {

QString firstCharacters(QStringView text, int characters)
{
    qsizetype units = 0;
    for (int n = 0; n < characters && units < text.size(); ++n)
        units += text[units].isHighSurrogate() && units + 1 < text.size()
                                 && text[units + 1].isLowSurrogate()
                         ? 2
                         : 1;
    return text.left(units).toString();
}

} // namespace vela::tools
