#pragma once
// The input box of platform/Dialogs.h, telling a cancelled box (nothing) from an empty answer.
#include <optional>
#include <string>

class QWidget;

namespace platform {
std::optional<std::string> InputBoxOrCancel(const std::string& prompt, const std::string& title = {},
                                            const std::string& defaultText = {}, QWidget* parent = nullptr);
}
