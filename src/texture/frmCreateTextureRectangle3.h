#pragma once

#include "platform/RectangleControl.h"

// One colour swatch of the texture generator. The six swatches share the
// name "Rectangle3" and are told apart by their index, which is also the
// number of the colour they hold in the preferences.
class frmCreateTextureRectangle3 : public RectangleControl
{
    Q_OBJECT

public:
    explicit frmCreateTextureRectangle3(int index, QWidget* parent = nullptr);

    int Index() const { return m_index; }

private:
    int m_index;
};
