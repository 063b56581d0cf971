// No reference to Node's types: a host project compiles these declarations
// with or without @types/node (or the DOM's), so the few outside types they
// need are given here by their shape.

/** The child's environment: each value a string; `undefined` leaves a variable out. */
export type Environment = Readonly<Record<string, string | undefined>>;

/**
 * An `AbortSignal`, Node's or the DOM's (`new AbortController().signal`,
 * `AbortSignal.timeout(ms)`), by what the package uses of it.
 */
export interface AbortSignalLike {
  readonly aborted: boolean;
  readonly reason?: unknown;
  addEventListener(type: 'abort', listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

/** What `onStart` and the others answer: `dispose()` removes the listener. */
export interface Disposable {
  dispose(): void;
}

/** Where the helper programs live and what environment they get. */
export interface ProgramOptions {
  /**
   * The directory that holds `linkstamp` and `nudger`. A relative one is
   * resolved against the working directory; the empty string is refused
   * with a `RangeError`, a non-string with a `TypeError`. By default the
   * package's own `prebuilds/<platform>-<arch>/` (on macOS then
   * `prebuilds/darwin-x64+arm64/`), in a source checkout then `build/bin`;
   * inside an `app.asar` archive, the same places in `app.asar.unpacked`.
   */
  binDir?: string | undefined;
  /**
   * The child's environment; by default the host's own. Anything but an
   * object of strings, or a NUL in a name or value, is refused with a
   * `TypeError`. The package always adds `TIDEWELL_HOST_PID`, the host's
   * process id, over any value given for it.
   */
  env?: Environment | undefined;
}

/** The options of a call that runs a program once. */
export interface RunOptions extends ProgramOptions {
  /**
   * Aborting kills the child and rejects the call with an {@link AbortError};
   * a call still waiting for its turn (see {@link concurrency}) never starts.
   */
  signal?: AbortSignalLike | undefined;
}

/** The request that `linkstamp` reads: `id`, `marker` and `url` are required. */
export interface LinkRequest {
  /** The reminder's identifier, possibly with its `x-apple-reminder://` prefix. */
  id: string;
  /** A notes line that identifies the reminder when no identifier matches. */
  marker: string;
  /** The web link to write (http or https). */
  url: string;
  /**
   * The list that the fallback search covers; every list when absent, null,
   * empty or naming no list.
   */
  listId?: string | null | undefined;
  /** A link that the new one may replace: the one the host sent last time. */
  previousUrl?: string | null | undefined;
  /** The store's own identifier from an earlier reply: the fastest lookup. */
  nativeId?: string | null | undefined;
}

/** What a successful run of `linkstamp` answers. */
export interface LinkReply {
  /** The request's `id`, exactly as sent. */
  id: string;
  /** The store's own identifier of the reminder; send it next time. */
  nativeId: string;
  /** False when the reminder kept a link the user chose. */
  applied: boolean;
  /** The link the reminder now carries, or "" for none. */
  url: string;
}

export interface StampLinkOptions extends RunOptions {
  /**
   * How long `linkstamp` may run before it is killed, in milliseconds;
   * 55000 by default, a little over the program's own 50 seconds. Greater
   * than 0 and at most 2147483647 (2 ** 31 - 1, the longest timer Node
   * holds); anything else, `Infinity` included, is refused with a
   * `RangeError`: there is no run without a limit.
   */
  timeoutMs?: number | undefined;
}

/** What one request of a batch came to: its reply, or the error `stampLink` would have rejected with. */
export type StampLinksResult =
  | { reply: LinkReply; error?: undefined }
  | { error: LinkstampError; reply?: undefined };

/**
 * What a failed batch knows of one request: its result where its line came,
 * else that it was not tried (send it again later).
 */
export type StampLinksOutcome =
  | (StampLinksResult & { notTried?: undefined })
  | { notTried: true; reply?: undefined; error?: undefined };

/** What a batch's rejection carries besides its code: one outcome per request, in request order. */
export interface StampLinksFailure {
  results: StampLinksOutcome[];
}

export interface StampLinksOptions extends RunOptions {
  /**
   * Called with each request's index and result as its line arrives, in
   * request order, before the call settles: for progress on a long batch.
   * An exception from it, or a rejection of the promise it returns (an
   * `async` callback), kills the run, starts no further run, and the call
   * rejects with that exception. The call waits for the promises it
   * returns; any other value is ignored.
   */
  onReply?: ((index: number, result: StampLinksResult) => void | PromiseLike<unknown>) | undefined;
  /**
   * How long each run of `linkstamp --batch` (at most 1000 requests) may
   * take before it is killed, in milliseconds. By default 55000 plus 100
   * for each request of the run. The same range as
   * {@link StampLinkOptions.timeoutMs}. To bound the whole call, pass
   * `signal: AbortSignal.timeout(ms)`.
   */
  timeoutMs?: number | undefined;
}

/** What `linkstamp --unlink` answers for a reminder it found. */
export interface UnlinkReply {
  /** The request's `id`, exactly as sent. */
  id: string;
  /** The store's own identifier of the reminder. */
  nativeId: string;
  /**
   * True when the link was cleared: it was still the note's (the
   * request's `url` or `previousUrl`). False when the reminder had no link
   * or one the user chose, which stays.
   */
  cleared: boolean;
  /** The link the reminder carries after the run, or "" for none. */
  url: string;
}

/**
 * A due date as the reminder keeps it, in calendar components: the time's
 * parts only when it has a time, `timeZone` (an IANA name) only when that
 * time is in a zone; without one it is floating, that wall-clock time
 * wherever the user is. No time zone arithmetic is done.
 */
export interface DueDate {
  year: number;
  month: number;
  day: number;
  hour?: number | undefined;
  minute?: number | undefined;
  second?: number | undefined;
  timeZone?: string | undefined;
}

/** What `linkstamp --read` answers for a reminder it found. */
export interface ReadReply {
  /** The request's `id`, exactly as sent. */
  id: string;
  /** The store's own identifier of the reminder. */
  nativeId: string;
  /** Whether its link is the request's `url` (canonically equivalent texts are equal; `previousUrl` plays no part). */
  linked: boolean;
  /** The link it carries now, or "" for none. */
  url: string;
  /** Its title, "" when it has none. */
  title: string;
  completed: boolean;
  /** When it was completed, ISO 8601 in UTC; null when not completed, or completed by a client that kept no date. */
  completedAt: string | null;
  due: DueDate | null;
  /** Its list's identifier and title. */
  list: { id: string; title: string };
  /** Its last change, ISO 8601 in UTC, or null. */
  modifiedAt: string | null;
}

/** What one request of `unstampLinks` or `readLinks` came to: its reply, or its own error. */
export type LinkBatchResult<Reply> =
  | { reply: Reply; error?: undefined }
  | { error: LinkstampError; reply?: undefined };

export type UnstampLinksResult = LinkBatchResult<UnlinkReply>;
export type ReadLinksResult = LinkBatchResult<ReadReply>;

/** What a failed call knows of one request: its result where its line came, else that it was not tried. */
export type LinkBatchOutcome<Result> =
  | (Result & { notTried?: undefined })
  | { notTried: true; reply?: undefined; error?: undefined };

/** What a failed call's rejection carries besides its code: one outcome per request, in request order. */
export interface LinkBatchFailure<Result> {
  results: LinkBatchOutcome<Result>[];
}

/** The options of `unstampLinks` and `readLinks`: those of {@link StampLinksOptions}, for their own results. */
export interface LinkBatchOptions<Result> extends RunOptions {
  /** As {@link StampLinksOptions.onReply}. */
  onReply?: ((index: number, result: Result) => void | PromiseLike<unknown>) | undefined;
  /**
   * How long each run (at most 1000 requests) may take before it is
   * killed, in milliseconds. By default, for `unstampLinks` 55000 plus 100
   * for each request of the run, as a batch; for `readLinks` 55000, since
   * it saves nothing. The same range as {@link StampLinkOptions.timeoutMs}.
   */
  timeoutMs?: number | undefined;
}

export type UnstampLinksOptions = LinkBatchOptions<UnstampLinksResult>;
export type ReadLinksOptions = LinkBatchOptions<ReadLinksResult>;

export interface AccessOptions extends RunOptions {
  /**
   * How long the run may take before it is killed, in milliseconds: by
   * default 5000 for {@link accessStatus}, 30000 for {@link requestAccess}
   * (which waits at most 25 s for the user's answer). The same range as
   * {@link StampLinkOptions.timeoutMs}.
   */
  timeoutMs?: number | undefined;
}

/**
 * Whether the helpers may use reminders: `notDetermined` (never asked),
 * `restricted` (a policy forbids it), `denied`, `fullAccess` or `writeOnly`
 * (macOS 14 and later: may add, not read; a stamp is refused).
 */
export type AccessStatus = 'notDetermined' | 'restricted' | 'denied' | 'fullAccess' | 'writeOnly';

/** The five statuses, in the order above. */
export declare const ACCESS_STATUSES: readonly AccessStatus[];

export interface ListDisplaysOptions extends RunOptions {
  /**
   * How long `nudger --displays` may run before it is killed and the report
   * counts as failed (`null`), in milliseconds; 5000 by default. The same
   * range as {@link StampLinkOptions.timeoutMs}.
   */
  timeoutMs?: number | undefined;
}

/** The codes with which `linkstamp` itself reports a failed run. */
export type LinkstampErrorCode =
  | 'invalid_linkstamp_input'
  | 'invalid_linkstamp'
  | 'reminders_timeout'
  | 'reminders_access_denied'
  | 'reminders_receipt_missing'
  | 'reminders_url_save_failed';

/** The package's own codes for a run of `linkstamp` that broke its contract or never ran. */
export type LinkstampHostErrorCode =
  /** The program could not be started (missing, not executable, no descriptor left). */
  | 'LINKSTAMP_SPAWN_FAILED'
  /** An exit status, reply or error output that `linkstamp` never gives, or more output than the caps. */
  | 'LINKSTAMP_BAD_OUTPUT'
  /** `linkstamp` was ended by a signal that the package did not send. */
  | 'LINKSTAMP_SIGNAL'
  /** `linkstamp` outlived `timeoutMs` and was killed. */
  | 'LINKSTAMP_HOST_TIMEOUT';

/** The package's own codes for a run of `nudger`. */
export type NudgerErrorCode = 'NUDGER_SPAWN_FAILED' | 'NUDGER_BAD_OUTPUT' | 'NUDGER_SIGNAL';

/** perch's: no module for this platform, or one the system cannot load. */
export type PerchErrorCode = 'PERCH_NOT_AVAILABLE' | 'PERCH_LOAD_FAILED';

/** Every code of the package's own. */
export type HostErrorCode = LinkstampHostErrorCode | NudgerErrorCode | PerchErrorCode;

/** Every code a {@link HelperError} carries. */
export type HelperErrorCode = LinkstampErrorCode | HostErrorCode;

/**
 * A list of codes whose `includes` takes any value, so that a host may ask
 * it about a code of another list (or of any error) without a cast.
 */
export type CodeList<Code extends string> = readonly Code[] & {
  includes(value: unknown, fromIndex?: number): boolean;
};

/** `linkstamp`'s own codes, in the order of its documentation. */
export declare const LINKSTAMP_CODES: CodeList<LinkstampErrorCode>;

/** The package's own codes. */
export declare const HOST_CODES: CodeList<HostErrorCode>;

/** Whether `code` is one of `linkstamp`'s own codes. */
export declare function isLinkstampCode(code: unknown): code is LinkstampErrorCode;

/** Whether `code` is one of the package's own codes. */
export declare function isHostCode(code: unknown): code is HostErrorCode;

/** Every failure of a run of a helper: its own code or one of the package's. */
export declare class HelperError<Code extends HelperErrorCode = HelperErrorCode> extends Error {
  constructor(code: Code, message: string,
    extra?: { cause?: unknown; exitCode?: number | null; signal?: string; systemCode?: string; detail?: string });
  readonly name: 'HelperError';
  code: Code;
  /** The exit status, for the `*_BAD_OUTPUT` codes of a program that exited. */
  exitCode?: number | null;
  /** The signal that ended the child (`SIGKILL` once the package killed it). */
  signal?: string;
  /** For `*_SPAWN_FAILED`: the system's error code, such as `ENOENT`, `EACCES` or `EMFILE`. */
  systemCode?: string;
  /**
   * For the package's own codes: what it saw beyond the code, the end of the
   * program's standard error (at most 2048 bytes) or the system's message;
   * for `*_BAD_OUTPUT` also the start of standard output, escaped
   * (`standard output: "…"`). The message ends with it too.
   */
  detail?: string;
}

/**
 * Whether `value` is a {@link HelperError} of this or any other copy of the
 * package in the process (as `instanceof HelperError` is).
 */
export declare function isHelperError(value: unknown): value is HelperError;

/**
 * What a call rejects with once its `signal` fired; `cause` is the signal's
 * reason. `instanceof AbortError` recognises the aborts of every copy of the
 * package in the process, as `instanceof HelperError` does its errors.
 */
export declare class AbortError extends Error {
  constructor(reason?: unknown);
  readonly name: 'AbortError';
  readonly code: 'ABORT_ERR';
}

/** A failure that `linkstamp` reported with one of its codes. */
export type LinkstampError = HelperError<LinkstampErrorCode>;

/** A failure detected by the package itself. */
export type HostError<Code extends HostErrorCode = HostErrorCode> = HelperError<Code>;

/**
 * Every way in which a call of `stampLink` fails. A call the package refuses
 * before it starts anything rejects instead with a plain `RangeError` (a
 * `timeoutMs` out of range, an empty `binDir`) or `TypeError` (an unknown
 * option, a `binDir`, `env` or `signal` of the wrong kind, a request that
 * JSON cannot hold), without a code.
 */
export type StampLinkError = HelperError<LinkstampErrorCode | LinkstampHostErrorCode> | AbortError;

/** The codes with which a whole batch fails: access refused or not answered. */
export type BatchErrorCode = 'reminders_access_denied' | 'reminders_timeout';

/**
 * Every way in which a call of `stampLinks` fails as a whole (same
 * refusals as above; an exception thrown by `onReply` comes through as it
 * is, without `results`). A single request's failure is no rejection: it
 * is that request's `{ error }`. `results` holds what the batch did.
 */
export type StampLinksError = (HelperError<BatchErrorCode | LinkstampHostErrorCode> | AbortError) & StampLinksFailure;

/** Every way in which a call of `unstampLinks` fails as a whole: as `stampLinks`. */
export type UnstampLinksError = (HelperError<BatchErrorCode | LinkstampHostErrorCode> | AbortError)
  & LinkBatchFailure<UnstampLinksResult>;

/**
 * Every way in which a call of `readLinks` fails as a whole. No access is
 * each request's `{ error }`, never the call's; only input that the program
 * could not read at all fails a run with a code of its own.
 */
export type ReadLinksError = (HelperError<'invalid_linkstamp_input' | LinkstampHostErrorCode> | AbortError)
  & LinkBatchFailure<ReadLinksResult>;

/** Every way in which `accessStatus` fails (same refusals as above). */
export type AccessStatusError = HelperError<LinkstampHostErrorCode> | AbortError;

/** Every way in which `requestAccess` fails: as `accessStatus`, or the system did not answer in 25 s. */
export type RequestAccessError = HelperError<'reminders_timeout' | LinkstampHostErrorCode> | AbortError;

/** Every way in which a call of `listDisplays` fails (same refusals as above). */
export type ListDisplaysError = HelperError<NudgerErrorCode> | AbortError;

/**
 * How many runs of each program may be alive at once: 8 by default. For
 * `linkstamp` the limit holds per list (the `listId` a stamp names; stamps
 * without one, and `stampLinks`, count as one list), with twice the limit in
 * all, so that a list whose lock is held holds up only its own stamps. Calls
 * beyond it wait their turn, in order; `timeoutMs` counts from the start of
 * the run. With an argument (a whole number, at least 1) sets it first.
 * Answers the limit.
 */
export declare function concurrency(limit?: number): number;

/** The package's version, which its prebuilds' manifest names too. */
export declare const version: string;

/**
 * Runs `linkstamp` once: writes the request as JSON, closes its input and
 * resolves with the reply's four members (other members are ignored). Rejects
 * with a {@link StampLinkError}.
 */
export declare function stampLink(request: LinkRequest, options?: StampLinkOptions): Promise<LinkReply>;

/**
 * Runs `linkstamp --batch` over `requests`: one access request and one
 * search serve the whole batch. Resolves with one result per request, in
 * request order: `{ reply }`, or `{ error }` holding the {@link
 * LinkstampError} that `stampLink` would have rejected with. More than 1000
 * requests go out as several runs, one after the other. Rejects with a
 * {@link StampLinksError}, whose `results` keep each request's outcome
 * where it is known (every line a killed run wrote counts) and
 * `{ notTried: true }` for the rest.
 */
export declare function stampLinks(requests: readonly LinkRequest[], options?: StampLinksOptions): Promise<StampLinksResult[]>;

/**
 * Runs `linkstamp --unlink` over `requests`: takes back the links of notes
 * that are gone, each only while it is still the note's (the request's
 * `url` or `previousUrl`); nothing else of the reminder changes. May prompt
 * for access, as a stamp does. Results, runs and rejections as
 * `stampLinks`; rejects with an {@link UnstampLinksError}.
 */
export declare function unstampLinks(requests: readonly LinkRequest[], options?: UnstampLinksOptions): Promise<UnstampLinksResult[]>;

/**
 * Runs `linkstamp --read` over `requests`: what became of each linked
 * reminder (its link, title, completion, due date, list, last change).
 * Never prompts and never writes: without access each request's result is
 * `{ error }` with `reminders_access_denied`. Results and runs as
 * `stampLinks`; rejects with a {@link ReadLinksError}.
 */
export declare function readLinks(requests: readonly LinkRequest[], options?: ReadLinksOptions): Promise<ReadLinksResult[]>;

/** Runs `linkstamp --access-status`: the status, without ever prompting. Rejects with an {@link AccessStatusError}. */
export declare function accessStatus(options?: AccessOptions): Promise<AccessStatus>;

/**
 * Runs `linkstamp --request-access`: asks for access as a stamp does (the
 * system prompts at most once per app) and resolves with the status after
 * the answer, granted or not. Rejects with a {@link RequestAccessError}.
 */
export declare function requestAccess(options?: AccessOptions): Promise<AccessStatus>;

/** One display as `nudger --displays` reports it. */
export interface DisplayRecord {
  /** The display's number (on Linux, the X output's identifier). */
  id: number;
  /** Width of the camera housing at the top edge; 200 when there is none. */
  notchWidth: number;
  /** Height of the camera housing; 0 when there is none. */
  notchHeight: number;
}

/**
 * Runs `nudger --displays`. Resolves with one record per display (an empty
 * array when there are none), or with `null` when the program wrote nothing
 * (its only way of saying the report failed) or was killed after
 * `timeoutMs`. Rejects with a {@link ListDisplaysError} when the program
 * could not run or wrote something else.
 */
export declare function listDisplays(options?: ListDisplaysOptions): Promise<DisplayRecord[] | null>;

/** A long-lived `nudger` child that plays one haptic cue per `selection()`. */
export interface CueChannel {
  /** The current child's process id; undefined while there is none. */
  readonly pid: number | undefined;
  /**
   * Sends one cue. Never throws; when the child has died, a new one is
   * started for this cue, unless the backoff holds it back (the cue is then
   * dropped). Does nothing after `close()` or `kill()`.
   */
  selection(): void;
  /**
   * Closes the child's input once every queued cue is written, and resolves
   * when the child has exited; past `timeoutMs` (5000 by default) it is
   * killed with `SIGKILL` first; 0 kills it at once, as `kill()` does, and
   * drops the queued cues. Calling it again returns the same promise.
   */
  close(options?: { timeoutMs?: number | undefined }): Promise<void>;
  /** Kills the child at once with `SIGKILL` and ends the channel. */
  kill(): void;
  /** Lets the host's process exit while the channel is open; the child then ends with it. */
  unref(): void;
  /** Undoes `unref()`. */
  ref(): void;
  /**
   * A child started: the first (`restart` false) or one after a loss. For
   * every listener: what it returns is ignored and never awaited, so a
   * rejection of an `async` listener is the host's own to catch; what it
   * throws keeps no other listener from hearing, and becomes a process
   * warning (`CueListenerWarning`, code `CUE_LISTENER_THREW`, the thrown
   * value as `cause`).
   */
  onStart(listener: (event: CueStartEvent) => void): Disposable;
  /** A child exited, whether the channel ended it (`expected`) or not. */
  onExit(listener: (event: CueExitEvent) => void): Disposable;
  /** A child could not be started at all. */
  onStartFailed(listener: (event: CueStartFailedEvent) => void): Disposable;
}

export interface CueStartEvent {
  pid: number;
  restart: boolean;
}

export interface CueExitEvent {
  pid: number;
  exitCode: number | null;
  signal: string | null;
  /** True when `close()` or `kill()` ended it. */
  expected: boolean;
  /** The end of its standard error (at most 2048 bytes), where it wrote any. */
  detail: string | undefined;
  /** How long the backoff holds the next start back; undefined once the channel is ended. */
  retryInMs: number | undefined;
}

export interface CueStartFailedEvent {
  /** `NUDGER_SPAWN_FAILED`, with the system's code in `systemCode`. */
  error: HelperError<'NUDGER_SPAWN_FAILED'>;
  retryInMs: number;
}

/**
 * Starts a `nudger` child and returns the channel over it. Throws the same
 * `TypeError` or `RangeError` as the others for a bad `binDir` or `env`, or
 * an unknown option.
 */
export declare function cues(options?: ProgramOptions): CueChannel;

/** One line of `linkstamp --watch`: the store changed (at least once) before `at`, a time in ms since the epoch. */
export interface ReminderChange {
  at: number;
}

/** Why a reminders watch lost its child, or stopped. */
export type WatchError = HelperError<
  'reminders_access_denied' | 'LINKSTAMP_SPAWN_FAILED' | 'LINKSTAMP_BAD_OUTPUT' | 'LINKSTAMP_SIGNAL'
>;

export interface WatchErrorInfo {
  /**
   * How long the backoff holds the next start back (0 for at once);
   * undefined when the watch has stopped for good (`reminders_access_denied`).
   */
  retryInMs: number | undefined;
}

export interface WatchRemindersOptions extends ProgramOptions {
  /**
   * Called once per change line, on its own turn: read the store again
   * (`readLinks`). What it throws, or a rejection of the promise it
   * returns, becomes a process warning (`WatchListenerWarning`, code
   * `WATCH_LISTENER_THREW`, the error as `cause`), never a crash.
   */
  onChange: (change: ReminderChange) => void | PromiseLike<unknown>;
  /**
   * Told each time the child is lost (`LINKSTAMP_SIGNAL`, `LINKSTAMP_BAD_OUTPUT`
   * for an end or a line the contract does not know, `LINKSTAMP_SPAWN_FAILED`),
   * with the wait before the next start, and once the watch stops for good:
   * `reminders_access_denied`. Never told of `close()`, `kill()` or `shutdown()`.
   * Its errors become warnings as `onChange`'s do.
   */
  onError?: ((error: WatchError, info: WatchErrorInfo) => void | PromiseLike<unknown>) | undefined;
}

/** A long-lived `linkstamp --watch` child, started again with the cue channel's backoff when it is lost. */
export interface ReminderWatch {
  /** The current child's process id; undefined while there is none. */
  readonly pid: number | undefined;
  /**
   * Closes the child's input, which ends it, and resolves when it has
   * exited; past `timeoutMs` (5000 by default) it is killed with `SIGKILL`
   * first; 0 kills it at once. Calling it again returns the same promise.
   */
  close(options?: { timeoutMs?: number | undefined }): Promise<void>;
  /** Kills the child at once with `SIGKILL` and ends the watch. */
  kill(): void;
  /** Lets the host's process exit while the watch is open; the child then ends with it. */
  unref(): void;
  /** Undoes `unref()`. */
  ref(): void;
}

/**
 * Starts `linkstamp --watch` and returns the watch over it. It never
 * prompts. Throws a `TypeError` without `onChange`, and the same
 * `TypeError` or `RangeError` as the others for a bad `binDir` or `env`, or
 * an unknown option; an `AbortError` after `shutdown()`.
 */
export declare function watchReminders(options: WatchRemindersOptions): ReminderWatch;

/** A window as Electron's `BrowserWindow` is one, by what setBounds uses of it. */
export interface WindowLike {
  getNativeWindowHandle(): Uint8Array;
  isDestroyed(): boolean;
}

/**
 * perch's `setBounds`: places a window at a frame in host coordinates (x as
 * the screen's global x, y measured downwards from the top of the primary
 * screen to the window's top edge). Call it in Electron's main process, on
 * its main thread.
 *
 * @param window the window itself (recommended): asked whether it is
 *   destroyed and for its handle in one call, so a closed window throws the
 *   missing-window Error. Or the 8-byte native view handle, the Buffer that
 *   getNativeWindowHandle() gives: a closed window's handle may name a newer
 *   window that took over its view's address.
 * @param island when true (the default), the window keeps exactly this frame,
 *   even one that reaches into the strip at the top of the screen, and stays
 *   in place when Mission Control is shown.
 * @returns the host y at which the window's top edge came to rest.
 * @throws {@link PerchNotAvailableError} where no perch module exists for
 *   this platform; TypeError for a malformed handle or bounds; Error without
 *   a live window, with a size that is not positive, or off the main thread.
 */
export declare function setBounds(
  window: WindowLike | Uint8Array,
  x: number,
  y: number,
  width: number,
  height: number,
  island?: boolean,
): number;

/** What a perch module offers. */
export interface Perch {
  setBounds: typeof setBounds;
}

/**
 * Loads the perch module at `file` (relative to the working directory), or
 * without it where `setBounds` finds it. Loaded once per file. Throws a
 * {@link PerchNotAvailableError} when there is no such file, and a
 * {@link PerchLoadFailedError} when it cannot be loaded or exports no
 * `setBounds` function.
 */
export declare function loadPerch(file?: string): Perch;

/** Thrown when there is no perch module to load. */
export type PerchNotAvailableError = HelperError<'PERCH_NOT_AVAILABLE'>;

/**
 * Thrown when the system cannot load the perch module (`systemCode`
 * `ERR_DLOPEN_FAILED`), or the module it loads is no perch (no `setBounds`).
 */
export type PerchLoadFailedError = HelperError<'PERCH_LOAD_FAILED'>;

/** What {@link check} finds out about one helper. */
export interface HelperCheck {
  name: 'linkstamp' | 'nudger' | 'perch';
  /** Where it was looked for; null for a perch that this platform has none of. */
  file: string | null;
  found: boolean;
  /** Started and answered as it should (for perch: loaded). */
  started: boolean;
  /**
   * How the file compares with the manifest of the package's prebuilds:
   * `match`; `mismatch` (another file, or prebuilds of another version);
   * `unlisted` (a file in prebuilds/ that the manifest does not name);
   * `missing` (prebuilds without their manifest); or `none`, nothing to
   * compare with: a file outside the package's prebuilds/ (a source
   * checkout's build, or a `binDir` elsewhere; a `binDir` that names a
   * directory of the package's own prebuilds is compared).
   */
  manifest: 'match' | 'mismatch' | 'unlisted' | 'missing' | 'none';
  /** False only for a fault: a part this platform does not have is ok. */
  ok: boolean;
  /** A part this platform does not have (perch on Linux): no fault. */
  unsupported?: true;
  /** The code of the error with which it did not start, where there was one. */
  code?: string;
  /** The system's error code, where it could not be started. */
  systemCode?: string;
  /** Why it is not ok, in words. */
  detail?: string;
}

export interface CheckOptions extends RunOptions {
  /** How long each start may take before it counts as failed; 5000 by default. */
  timeoutMs?: number | undefined;
}

/**
 * Starts each helper once, harmlessly (`linkstamp` with a request that
 * fails its first check and so never prompts, `nudger --displays`, perch
 * loaded), and resolves with one entry per helper, in the order linkstamp,
 * nudger, perch. For a start-up check or a diagnostics screen.
 */
export declare function check(options?: CheckOptions): Promise<HelperCheck[]>;

export interface ShutdownOptions {
  /**
   * How long running calls and cue channels may take to end before their
   * children are killed, in milliseconds; 5000 by default. The same range
   * as {@link StampLinkOptions.timeoutMs}, and 0 besides: end them now.
   */
  timeoutMs?: number | undefined;
}

/**
 * For an app's `will-quit`: starts nothing new (queued calls and every later
 * call reject with an {@link AbortError}, `cues()` throws it), lets running
 * calls end up to `timeoutMs` and then kills them, closes every cue
 * channel, and resolves once no child of the package is left.
 */
export declare function shutdown(options?: ShutdownOptions): Promise<void>;
