// The information dialogs with their texts: loaded on first use, never at start.
export { showPrivacyDialog, type PrivacyDialogOptions } from "./privacy";
export { showWelcomeDialog, type WelcomeDialogOptions } from "./welcome";
export { showTutorialDialog, buildTutorialContents, tutorialText, TOC_MARKER, TUTORIAL_HEADING_PREFIX, type TutorialDialogOptions } from "./tutorial";
export { showAboutDialog, aboutRows } from "./about";
export { policySections, PRIVACY_EFFECTIVE_DATE, type PolicySection } from "./policy";
