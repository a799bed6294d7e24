/** The allowed minimum lengths of a watched capture; 20 is the default. */
export const CLIPBOARD_MIN_CHARS_CHOICES: readonly number[] = [0, 10, 20, 30];
