#include "Application.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "text/Utf8.h"

namespace studtest::ui {

namespace {

// The last code point of a UTF-8 text, or 0 for an empty or broken one.
char32_t lastCodePoint(const std::string& text)
{
    if (text.empty())
        return 0;
    std::size_t start = text::lastCharacterStart(text);
    return text::nextCodePoint(text, start).value_or(0);
}

}  // namespace

Application::Application()
    : errorDisplay_([](const std::string& title, const std::string& text) {
          std::cerr << title << ": " << text << '\n';
      })
{
}

std::string Application::messageText(const std::string& message)
{
    if (!message.empty() && lastCodePoint(message) > U'.')
        return message + '.';
    return message;
}

void Application::showException(const std::exception& error)
{
    if (errorDisplay_)
        errorDisplay_(title_, messageText(error.what()));
}

void Application::showException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        showException(e);
    } catch (...) {
        if (errorDisplay_)
            errorDisplay_(title_, "Unknown error.");
    }
}

int Application::ask(const std::string& text, const std::vector<std::string>& answers) const
{
    if (!questionDisplay_)
        return -1;
    const int answer = questionDisplay_(title_, text, answers);
    return answer >= 0 && answer < static_cast<int>(answers.size()) ? answer : -1;
}

bool Application::shortCut(Key key, Modifiers modifiers)
{
    keyModifiers_ = modifiers;
    bool handled = false;
    for (ApplicationEvents* e : events_) {
        if (!raiseEvent(*this, e->onShortCut, key, handled))
            return true;  // a failed handler ends the key press, as the message loop would
        if (handled)
            return true;
    }
    return false;
}

ApplicationEvents::ApplicationEvents(Application& application) : application_(application)
{
    application_.events_.push_back(this);
}

ApplicationEvents::~ApplicationEvents()
{
    std::erase(application_.events_, this);
}

}  // namespace studtest::ui
