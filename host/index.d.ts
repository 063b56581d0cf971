/// <reference types="node" />

export { setBounds } from '../perch';

/** Where the helper programs live and what environment they get. */
export interface ProgramOptions {
  /**
   * The directory that holds `linkstamp` and `nudger`; by default the
   * project's `build/bin`, found relative to this package.
   */
  binDir?: string;
  /** The child's environment; by default the host's own. */
  env?: NodeJS.ProcessEnv;
}

/** The request that `linkstamp` reads: `id`, `marker` and `url` are required. */
export interface LinkRequest {
  /** The reminder's identifier, possibly with its `x-apple-reminder://` prefix. */
  id: string;
  /** A notes line that identifies the reminder when no identifier matches. */
  marker: string;
  /** The web link to write (http or https). */
  url: string;
  /** The list that the fallback search covers; every list when absent. */
  listId?: string | null;
  /** A link that the new one may replace. */
  previousUrl?: string | null;
  /** The store's own identifier from an earlier reply: the fastest lookup. */
  nativeId?: string | null;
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
   * 55000 by default, a little over the program's own 50 seconds.
   */
  timeoutMs?: number;
}

/** The codes with which `linkstamp` itself reports a failed run. */
export type LinkstampErrorCode =
  | 'invalid_linkstamp_input'
  | 'invalid_linkstamp'
  | 'reminders_timeout'
  | 'reminders_access_denied'
  | 'reminders_receipt_missing'
  | 'reminders_url_save_failed';

/** The package's own codes, for a child that broke its contract or never ran. */
export type HostErrorCode =
  /** The program could not be started (missing, not executable). */
  | 'LINKSTAMP_SPAWN_FAILED'
  /** An exit status, reply or error output that `linkstamp` never gives. */
  | 'LINKSTAMP_BAD_OUTPUT'
  /** `linkstamp` was ended by a signal that the package did not send. */
  | 'LINKSTAMP_SIGNAL'
  /** `linkstamp` outlived `timeoutMs` and was killed. */
  | 'LINKSTAMP_HOST_TIMEOUT'
  | 'NUDGER_SPAWN_FAILED'
  | 'NUDGER_BAD_OUTPUT'
  | 'NUDGER_SIGNAL';

/** A failure that `linkstamp` reported with one of its codes. */
export interface LinkstampError extends Error {
  code: LinkstampErrorCode;
}

/** A failure detected by the package itself. */
export interface HostError extends Error {
  code: HostErrorCode;
  /** The exit status, for the `*_BAD_OUTPUT` codes. */
  exitCode?: number | null;
  /** The signal that ended the child, for `*_SIGNAL` and `LINKSTAMP_HOST_TIMEOUT`. */
  signal?: NodeJS.Signals;
}

/** Every way in which `stampLink` rejects. */
export type StampLinkError = LinkstampError | HostError;

/**
 * Runs `linkstamp` once: writes the request as JSON, closes its input and
 * resolves with the reply. Rejects with a {@link LinkstampError} when the
 * program reports a failure, or with a {@link HostError} (`LINKSTAMP_*`).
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
 * array when there are none), or with `null` when the program wrote nothing:
 * its only way of saying the report failed. Rejects with a
 * {@link HostError} (`NUDGER_*`) when the program could not run or wrote
 * something else.
 */
export declare function listDisplays(options?: ProgramOptions): Promise<DisplayRecord[] | null>;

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

/** Starts a `nudger` child and returns the channel over it. */
export declare function cues(options?: ProgramOptions): CueChannel;
