#include "platform/ui/PhotoLibraryAuthorizationPrompt.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/services/ServiceStrings.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace vantri {

namespace {

using Answer = std::function<void(bool granted)>;

// The requests waiting for the alert on screen. Its actions' handlers hold them: an alert that
// goes away without a tap (taken down by something else) takes them along, and the library
// counts an answer dropped unanswered as no decision.
struct Question {
    std::vector<Answer> answers;
    std::weak_ptr<UIAlertController> alert;
    bool answered = false;

    void reply(bool granted) {
        answered = true;
        for (auto& answer : std::exchange(answers, {})) {
            answer(granted);
        }
    }
    // On screen (fading out after a tap included) and not yet answered.
    bool isOpen() const {
        const auto shown = alert.lock();
        return !answered && shown && shown->isViewLoaded() && shown->view()->window();
    }
};

// Main thread only.
std::weak_ptr<Question>& openQuestion() {
    static std::weak_ptr<Question> question;
    return question;
}

std::shared_ptr<UIViewController> topMostPresentedController() {
    const auto window = UIApplication::sharedApplication().keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) {
        top = top->presentedViewController();
    }
    return top;
}

void ask(Answer answer) {
    if (const auto open = openQuestion().lock(); open && open->isOpen()) {
        open->answers.push_back(std::move(answer));
        return;
    }
    const auto presenter = topMostPresentedController();
    if (!presenter) {
        std::cerr
            << "vantri: there is no window to ask in whether snapshots may be saved; this one "
               "is not\n";
        return; // the dropped answer counts as denied, and nothing is stored
    }
    auto question = std::make_shared<Question>();
    question->answers.push_back(std::move(answer));
    auto alert = UIAlertController::alertControllerWithTitle(
        photoLibraryPromptTitle(),
        localizedServiceString("PhotosPromptMessage",
                               "Snapshots are kept in “%@”. You can change your answer with "
                               "“vantri privacy photos”.",
                               {picturesFolder().string()}),
        UIAlertControllerStyleAlert);
    alert->addAction(
        UIAlertAction::actionWithTitle(photoLibraryPromptDenyTitle(), UIAlertActionStyleCancel,
                                       [question](UIAlertAction&) { question->reply(false); }));
    alert->addAction(
        UIAlertAction::actionWithTitle(photoLibraryPromptAllowTitle(), UIAlertActionStyleDefault,
                                       [question](UIAlertAction&) { question->reply(true); }));
    question->alert = alert;
    presenter->presentViewController(alert, true);
    if (presenter->presentedViewController() == alert) {
        openQuestion() = question;
    }
}

} // namespace

std::string photoLibraryPromptTitle() {
    return localizedServiceString("PhotosPromptTitle",
                                  "Allow Vantri to save photos to your Pictures folder?");
}

std::string photoLibraryPromptDenyTitle() {
    return localizedServiceString("PhotosPromptDeny", "Don't Allow");
}

std::string photoLibraryPromptAllowTitle() {
    return localizedServiceString("PhotosPromptAllow", "Allow");
}

void installPhotoLibraryAuthorizationPrompt() {
    PHPhotoLibrary::setAuthorizationPrompt([](std::function<void(bool)> answer) {
        // Never inside the caller: the request may come from any thread, and the main thread's
        // caller must not find an alert appearing under its feet.
        MainQueue::main().async([answer = std::move(answer)]() mutable { ask(std::move(answer)); });
    });
}

} // namespace vantri
