/// <reference types="node" />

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
  /** The child's environment; by default the host's own. */
  env?: NodeJS.ProcessEnv | undefined;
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

export interface StampLinkOptions extends ProgramOptions {
  /**
   * How long `linkstamp` may run before it is killed, in milliseconds;
   * 55000 by default, a little over the program's own 50 seconds. Greater
   * than 0 and at most 2147483647 (2 ** 31 - 1, the longest timer Node
   * holds); anything else, `Infinity` included, is refused with a
   * `RangeError`: there is no run without a limit.
   */
  timeoutMs?: number | undefined;
}

export interface ListDisplaysOptions extends ProgramOptions {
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
  /** The program could not be started (missing, not executable). */
  | 'LINKSTAMP_SPAWN_FAILED'
  /** An exit status, reply or error output that `linkstamp` never gives. */
  | 'LINKSTAMP_BAD_OUTPUT'
  /** `linkstamp` was ended by a signal that the package did not send. */
  | 'LINKSTAMP_SIGNAL'
  /** `linkstamp` outlived `timeoutMs` and was killed. */
  | 'LINKSTAMP_HOST_TIMEOUT';

/** The package's own codes for a run of `nudger --displays`. */
export type NudgerErrorCode = 'NUDGER_SPAWN_FAILED' | 'NUDGER_BAD_OUTPUT' | 'NUDGER_SIGNAL';

/** Every code of the package's own. */
export type HostErrorCode = LinkstampHostErrorCode | NudgerErrorCode;

/** A failure that `linkstamp` reported with one of its codes. */
export interface LinkstampError extends Error {
  code: LinkstampErrorCode;
}

/** A failure detected by the package itself. */
export interface HostError<Code extends HostErrorCode = HostErrorCode> extends Error {
  code: Code;
  /** The exit status, for the `*_BAD_OUTPUT` codes. */
  exitCode?: number | null;
  /** The signal that ended the child, for `*_SIGNAL` and `LINKSTAMP_HOST_TIMEOUT`. */
  signal?: NodeJS.Signals;
}

/**
 * Every way in which a run of `stampLink` fails. A call the package refuses
 * before it starts anything rejects instead with a plain `RangeError` (a
 * `timeoutMs` out of range, an empty `binDir`) or `TypeError` (a `binDir`
 * that is not a string, a request that JSON cannot hold), without a code.
 */
export type StampLinkError = LinkstampError | HostError<LinkstampHostErrorCode>;

/** Every way in which a run of `listDisplays` fails (same refusals as above). */
export type ListDisplaysError = HostError<NudgerErrorCode>;

/**
 * Runs `linkstamp` once: writes the request as JSON, closes its input and
 * resolves with the reply's four members (other members are ignored). Rejects
 * with a {@link StampLinkError}.
 */
export declare function stampLink(request: LinkRequest, options?: StampLinkOptions): Promise<LinkReply>;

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
   * started for this cue. Does nothing after `close()`.
   */
  selection(): void;
  /**
   * Closes the child's input once every queued cue is written, and resolves
   * when the child has exited. Calling it again returns the same promise.
   */
  close(): Promise<void>;
}

/**
 * Starts a `nudger` child and returns the channel over it. Throws the same
 * `TypeError` or `RangeError` as the others for a bad `binDir`.
 */
export declare function cues(options?: ProgramOptions): CueChannel;

/**
 * perch's `setBounds`: places the window that holds the view at `handle` at
 * a frame in host coordinates (x as the screen's global x, y measured
 * downwards from the top of the primary screen to the window's top edge).
 * Call it in Electron's main process, on its main thread.
 *
 * @param handle the 8-byte native view handle, as BrowserWindow's
 *   getNativeWindowHandle() gives it.
 * @param island when true (the default), the window keeps exactly this frame,
 *   even one that reaches into the strip at the top of the screen, and stays
 *   in place when Mission Control is shown.
 * @returns the host y at which the window's top edge came to rest.
 * @throws {@link PerchNotAvailableError} where no perch module exists for
 *   this platform; TypeError for a malformed handle or bounds; Error without
 *   a live window, with a size that is not positive, or off the main thread.
 */
export declare function setBounds(
  handle: Buffer,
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
 * {@link PerchNotAvailableError} when there is no such file.
 */
export declare function loadPerch(file?: string): Perch;

/** Thrown when there is no perch module to load. */
export interface PerchNotAvailableError extends Error {
  code: 'PERCH_NOT_AVAILABLE';
}
