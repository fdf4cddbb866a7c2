#pragma once
// The HTML and text conversion class bound to the older file name libGlint.so. Same members as
// cSHAREDHtml2 (see there) except: no first-use check, the two replace routines are public and log
// their own errors, ByteArrayToString walks the bytes itself, and there is no Base64.
#include "shared/cSHAREDHtml2.h"

class cSharedHTML : public HtmlConversion {
public:
    cSharedHTML();

    // Case-blind and exact replacement of every occurrence.
    void ReplaceWith(std::string& WorkingString, const std::string& LookFor, const std::string& Replacement);
    void ReplaceWith_NC(std::string& WorkingString, const std::string& LookFor, const std::string& Replacement);

    // The bytes from the lower bound up to the first zero byte, one character each, spaces dropped at
    // both ends.
    std::string ByteArrayToString(const std::vector<unsigned char>& ByteArray, long LowerBound = 0);
};

// The shared instance, created on first use.
cSharedHTML& SharedHTML();
