// Helpers of the tests of components in stored forms.
#pragma once

#include <string>

#include "platform/core/Filer.h"
#include "platform/gui/Form.h"

namespace guitest {

//! A bare form named "Root" to write components from and read them into.
inline core::ComponentPtr<gui::TForm> NewRoot() {
    core::ComponentPtr<gui::TForm> root(new gui::TForm(nullptr));
    root->SetName("Root");
    return root;
}

//! A new root read from form text, or from the binary form converted from it.
inline core::ComponentPtr<gui::TForm> ReadBack(const std::string& text, bool fromBinary, const std::string& source) {
    auto root = NewRoot();
    if (fromBinary)
        core::ReadComponentFromBinary(*root, core::ObjectTextToBinary(text), source + ".bin");
    else
        core::ReadComponentFromText(*root, text, source + ".dfm");
    return root;
}

}  // namespace guitest
