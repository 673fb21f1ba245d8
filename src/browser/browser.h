#pragma once
// The scriptable browser: exactly the operations the publishers and the video lookup use of it
// (browser, document, form, element), and the two waits every browser run leans on.
//
// Markup read from a page (`InnerHTML`) is in the classic form the publishers search: upper-case
// tag names, attribute values unquoted unless they hold a blank, quote, "<", ">" or "=",
// whitespace-only text between tags as one blank — `<OPTION value=3 selected>日記</OPTION> `.
//
// A page, form or control that is asked for and not found throws VelkarinError naming the control
// and the page address.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/context.h"

namespace velkarin {

class Element {
public:
    virtual ~Element() = default;
    // Text of a text box or text area; for a select, writing a value selects the option with it.
    virtual std::string Value() = 0;
    virtual void SetValue(const std::string& value) = 0;
    // For a select: the markup of its options.
    virtual std::string InnerHTML() = 0;
    virtual void Click() = 0;
    // Selects the option at that zero-based position.
    virtual void SetSelectedIndex(int16_t index) = 0;
    // Runs the element's handler for the event ("onchange") as if the user had changed it.
    virtual void fireEvent(const std::string& eventName) = 0;
};

class Form {
public:
    virtual ~Form() = default;
    // The control with that name.
    virtual std::unique_ptr<Element> elements(const std::string& name) = 0;
    // Submits the form; a navigation follows.
    virtual void submit() = 0;
};

struct Link {
    std::string OuterHTML;
    std::string href;  // absolute
};

class Document {
public:
    virtual ~Document() = default;
    // "complete" when loaded, "error" when loading failed.
    virtual std::string readyState() = 0;
    // The form with that name, or at that zero-based position.
    virtual std::unique_ptr<Form> Forms(const std::string& name) = 0;
    virtual std::unique_ptr<Form> Forms(int index) = 0;
    // The element with that name or id.
    virtual std::unique_ptr<Element> All(const std::string& nameOrId) = 0;
    // The markup of the page body.
    virtual std::string BodyInnerHTML() = 0;
    virtual int linksLength() = 0;
    virtual Link links(int index) = 0;
};

// What a poll of the page reports: all WaitForPage needs to know.
struct PageState {
    std::string readyState;   // "complete", "error" for an error page of the browser, ...
    int pending = 0;          // requests the page started in the last operation, still in flight
    bool navigating = false;  // a navigation to another document has started
    std::string url;          // the page's address as last known, for messages
    std::string netError;     // on an error page, the browser's code for it ("ERR_CONNECTION_REFUSED")
};

class Browser {
public:
    virtual ~Browser() = default;
    // Starts loading an address.
    virtual void navigate(const std::string& url) = 0;
    // Runs a "JavaScript:" / "javascript:" address inside the current page; the script's own
    // errors are ignored, as a browser does for such addresses.
    virtual void navigate2(const std::string& scriptUrl) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual Document& document() = 0;
    // Full address of the current page, query included.
    virtual std::string locationurl() = 0;
    virtual void Refresh() = 0;
    // The page's loading state; answers at once.
    virtual PageState State() = 0;
    // Closes the browser and ends every process it started. Safe to call more than once.
    virtual void Quit() = 0;
};

// A new browser, hidden, with no page; one per run, never shared. chromedriver or Chromium missing
// or failing to start throws VelkarinError of the kind Failure::BrowserNotStarted (the step
// "browser-start"), saying what to install.
std::unique_ptr<Browser> CreateBrowser(const RunContext& ctx);

// Waits until the navigation started by the previous operation (and the requests the page itself
// started then) has finished; returns at once when none started. Gives up after
// [browser] page_timeout_s with an error naming the page address. A page the browser could not
// reach (its error page naming a refused connection, an unknown name, a refused certificate or a
// timeout) throws that failure (Failure::ConnectionRefused for ERR_CONNECTION_REFUSED). Sleeps;
// Cancel interrupts it.
void WaitForPage(const RunContext& ctx, Browser& browser);

// Waits `ms` milliseconds (none for 0 or less). Sleeps; Cancel interrupts it.
void Pause(const RunContext& ctx, int32_t ms);

// Pause with a length from the settings (which may exceed the 32-bit range).
void PauseFor(const RunContext& ctx, int64_t ms);

}  // namespace velkarin
