// The names that the README's examples use without defining them: a host's
// own notes and reminders, and the few parts of Electron they touch.
declare const reminder: { id: string; nativeId: string | undefined; listId: string | undefined };
declare const note: { marker: string; link: string; lastSentLink: string | undefined };
declare function showKeptLink(url: string): void;
declare function handle(code: string): void;
declare function layoutPanel(id: number, notchWidth: number, notchHeight: number): void;
declare const list: { on(event: 'select', listener: () => void): void };
declare const notes: {
  reminderId: string; nativeId: string | undefined; marker: string; link: string; lastSentLink: string | undefined;
}[];
declare const signal: AbortSignal;
declare const progress: { show(done: number, total: number): void };
declare function explainWhyRemindersAccess(): Promise<boolean>;
declare function offerSystemSettings(): void;

declare module 'electron' {
  export const app: {
    whenReady(): Promise<void>;
    on(event: 'will-quit', listener: (event: { preventDefault(): void }) => void): void;
    exit(code?: number): void;
  };
  export class BrowserWindow {
    constructor(options: { width: number; height: number; frame?: boolean });
    getNativeWindowHandle(): Buffer;
    isDestroyed(): boolean;
  }
  export const shell: { openExternal(url: string): Promise<void> };
}
