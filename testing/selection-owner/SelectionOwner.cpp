// An X program that owns the selection (PRIMARY, the middle click's) and the clipboard with one text,
// as a program the user copied from. It answers the request for its formats (TARGETS) and the text in
// UTF8_STRING, "text/plain;charset=utf-8", "text/plain" and STRING.
//
//   SelectionOwner [--quit-after-formats | --never-answer | --hang-after-formats] [--answer-after MS]
//                  [--only primary|clipboard] TEXT
//
// With --quit-after-formats it answers the first request for its formats and quits before anyone can
// ask for the text: it gives up both selections, sends the answer and ends, so whoever asks next finds
// no owner, as when a program is closed right after text was selected in it. With --never-answer it
// answers nothing, as a program that has hung: every request stays unanswered, and it prints
// "ASKED <target>" for each, so that a test can count the questions; with --hang-after-formats it
// answers the questions for its formats and then hangs on the one for its text, and counts them as
// well. With --answer-after MS it answers each question MS milliseconds after it came, as a program
// that is slow. With --only primary or --only clipboard it owns that one alone. It prints "OWNING"
// once it owns both (or the one) and ends when it loses them, or at SIGTERM.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Says which target was asked for, by its name.
void Asked(xcb_connection_t* c, xcb_atom_t target) {
    xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, target), nullptr);
    const std::string words = name ? std::string(xcb_get_atom_name_name(name), size_t(xcb_get_atom_name_name_length(name)))
                                   : std::to_string(target);
    std::free(name);
    std::printf("ASKED %s\n", words.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool quitAfterFormats = false, neverAnswer = false, hangAfterFormats = false;
    int answerAfterMs = 0;
    const char* only = nullptr;
    const char* text = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--answer-after") == 0 && i + 1 < argc) answerAfterMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--quit-after-formats") == 0) quitAfterFormats = true;
        else if (std::strcmp(argv[i], "--never-answer") == 0) neverAnswer = true;
        else if (std::strcmp(argv[i], "--hang-after-formats") == 0) hangAfterFormats = true;
        else text = argv[i];
    }
    if (!text) {
        std::fprintf(stderr, "usage: SelectionOwner [--quit-after-formats | --never-answer | --hang-after-formats] TEXT\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "SelectionOwner: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(c);
    // Property changes give it a server time to own the selections with.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

    std::vector<xcb_atom_t> selections = {XCB_ATOM_PRIMARY, Atom(c, "CLIPBOARD")};
    if (only) selections = {std::strcmp(only, "primary") == 0 ? selections[0] : selections[1]};
    const xcb_atom_t targets = Atom(c, "TARGETS"), utf8 = Atom(c, "UTF8_STRING"),
                     plainUtf8 = Atom(c, "text/plain;charset=utf-8"), plain = Atom(c, "text/plain");
    const std::vector<xcb_atom_t> offered = {targets, utf8, plainUtf8, plain, XCB_ATOM_STRING};

    // Owning needs a real time stamp, not CurrentTime: a touch of a property of its own yields one.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool stamp = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (stamp) now = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
        std::free(e);
        if (stamp) break;
    }
    for (xcb_atom_t selection : selections) {
        xcb_set_selection_owner(c, window, selection, now);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        const bool owning = owner && owner->owner == window;
        std::free(owner);
        if (!owning) {
            std::fprintf(stderr, "SelectionOwner: could not own the selection\n");
            return 1;
        }
    }
    std::printf("OWNING\n");
    std::fflush(stdout);

    int lost = 0;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            if (++lost == int(selections.size())) return 0;
        } else if (type == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(e);
            if (neverAnswer || hangAfterFormats) Asked(c, request->target);
            if (neverAnswer || (hangAfterFormats && request->target != targets)) {
                std::free(e);
                continue;
            }
            if (answerAfterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answerAfterMs));
            xcb_selection_notify_event_t answer{};
            answer.response_type = XCB_SELECTION_NOTIFY;
            answer.time = request->time;
            answer.requestor = request->requestor;
            answer.selection = request->selection;
            answer.target = request->target;
            answer.property = request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (request->target == targets) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, answer.property, XCB_ATOM_ATOM, 32,
                                    uint32_t(offered.size()), offered.data());
                if (quitAfterFormats)
                    for (xcb_atom_t selection : selections) xcb_set_selection_owner(c, XCB_NONE, selection, now);
            } else if (request->target == utf8 || request->target == plainUtf8 || request->target == plain ||
                       request->target == XCB_ATOM_STRING) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, answer.property, request->target, 8,
                                    uint32_t(std::strlen(text)), text);
            } else {
                answer.property = XCB_ATOM_NONE;
            }
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
            xcb_flush(c);
            if (quitAfterFormats && request->target == targets) {
                std::free(e);
                xcb_disconnect(c);
                return 0;
            }
        }
        std::free(e);
    }
    return 0;
}
