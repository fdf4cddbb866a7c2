#pragma once
// One entry of the address book: a name, an address, home and business address blocks, a mobile
// number, tags, and a group list that is read from old files but never written.
#include <string>

class clsContact {
public:
    std::string strName;
    std::string strEmail;
    std::string strHomeAddr1;
    std::string strHomeAddr2;
    std::string strHomeAddr3;
    std::string strHomeState;
    std::string strHomeSuburb;
    std::string strHomePostcode;
    std::string strHomeCountry;
    std::string strHomePhone;
    std::string strHomeFax;
    std::string strMobile;
    std::string strBusAddr1;
    std::string strBusAddr2;
    std::string strBusAddr3;
    std::string strBusState;
    std::string strBusSuburb;
    std::string strBusPostcode;
    std::string strBusCountry;
    std::string strBusPhone;
    std::string strBusFax;
    std::string strGroupList;   // group names, each followed by a comma
    std::string strTags;        // comma-separated as typed

    // True when the group list holds the trimmed name followed by a comma (any case).
    bool InGroup(const std::string& GroupName) const;
    void AddToGroup(const std::string& GroupName);
    void RemoveFromGroup(const std::string& GroupName);
    void RenameGroup(const std::string& OldGroupName, const std::string& NewGroupName);
};
