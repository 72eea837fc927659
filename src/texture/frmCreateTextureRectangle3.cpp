/*
 * Stores only the swatch's index; the rest comes from RectangleControl.
 */
#include "texture/frmCreateTextureRectangle3.h"

frmCreateTextureRectangle3::frmCreateTextureRectangle3(int index, QWidget* parent)
    : RectangleControl(parent), m_index(index)
{
}
