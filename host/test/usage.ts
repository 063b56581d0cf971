// A typed host: compiled by tsc (never run) to check index.d.ts.
import {
  stampLink, listDisplays, cues, setBounds, loadPerch, check, concurrency, version,
  HelperError, isHelperError, AbortError, LINKSTAMP_CODES, HOST_CODES,
  type LinkReply, type LinkstampErrorCode, type HostErrorCode, type HelperErrorCode, type StampLinkError,
  type DisplayRecord, type CueChannel, type ListDisplaysError, type PerchNotAvailableError, type HelperCheck,
  type CueExitEvent, type Disposable,
  stampLinks, accessStatus, requestAccess, ACCESS_STATUSES,
  type StampLinksResult, type StampLinksError, type AccessStatus, type RequestAccessError, type AccessStatusError,
  type LinkstampError,
  shutdown, isLinkstampCode, isHostCode, type StampLinksOutcome, type WindowLike, type PerchLoadFailedError,
  unstampLinks, readLinks, watchReminders, type UnstampLinksResult, type UnstampLinksError, type ReadLinksResult,
  type ReadLinksError, type ReadReply, type DueDate, type ReminderWatch, type ReminderChange, type WatchError,
  type WatchErrorInfo,
} from '..';

export async function stamp(): Promise<string> {
  try {
    const reply: LinkReply = await stampLink(
      { id: 'x-apple-reminder://1', marker: 'note-1', url: 'https://e.com/n/1', listId: null },
      { binDir: '/opt/helpers', env: { XDG_DATA_HOME: '/tmp/data' }, timeoutMs: 1000 },
    );
    const applied: boolean = reply.applied;
    return applied ? reply.nativeId : reply.url;
  } catch (caught) {
    const code: LinkstampErrorCode | HostErrorCode | 'ABORT_ERR' = (caught as StampLinkError).code;
    return code;
  }
}

// Branching on the class and the code lists, with no string matching.
export async function branch(signal: AbortSignal): Promise<string> {
  try {
    await stampLink({ id: '1', marker: 'm', url: 'https://e.com/' }, { signal, timeoutMs: 1000 });
    return 'ok';
  } catch (error) {
    if (error instanceof AbortError) return error.code;
    if (isHelperError(error)) {
      const code: HelperErrorCode = error.code;
      const ours: boolean = (HOST_CODES as readonly string[]).includes(code);
      const theirs: boolean = (LINKSTAMP_CODES as readonly string[]).includes(code);
      return `${code} ${ours} ${theirs} ${error.detail ?? ''} ${error.systemCode ?? ''} ${error.exitCode ?? ''}`;
    }
    if (error instanceof HelperError) return error.name;
    throw error;
  }
}

export async function diagnose(): Promise<string[]> {
  const previous: number = concurrency();
  concurrency(previous * 2);
  const entries: HelperCheck[] = await check({ binDir: '/opt/helpers', timeoutMs: 2000 });
  return entries.map(({ name, found, started, manifest, ok, detail }) =>
    `${version} ${name} ${found} ${started} ${manifest} ${ok} ${detail ?? ''}`);
}

export function lifecycle(): Disposable {
  const channel = cues({ env: { DISPLAY: ':0' } });
  channel.unref();
  channel.ref();
  channel.onStart(({ pid, restart }) => void [pid, restart]);
  channel.onStartFailed(({ error, retryInMs }) => void [error.systemCode, retryInMs]);
  const exits = channel.onExit((event: CueExitEvent) => void [event.exitCode, event.signal, event.detail]);
  void channel.close({ timeoutMs: 2000 });
  channel.kill();
  return exits;
}

export async function displays(): Promise<number> {
  const records: DisplayRecord[] | null = await listDisplays({ binDir: '/opt/helpers' });
  if (records === null) return -1;
  return records.reduce((width, record) => Math.max(width, record.notchWidth + record.notchHeight + record.id), 0);
}

export async function cue(): Promise<void> {
  const channel: CueChannel = cues();
  channel.selection();
  const pid: number | undefined = channel.pid;
  void pid;
  await channel.close();
}

export function place(handle: Uint8Array): number {
  return setBounds(handle, 0, 0, 300, 40) + setBounds(handle, 0, 0, 300, 40, false)
    + loadPerch('./perch.node').setBounds(handle, 0, 0, 1, 1) + loadPerch().setBounds(handle, 0, 0, 1, 1);
}

// Optional members take undefined as well, as a host's optional fields give it.
export function optional(saved: string | undefined, dir: string | undefined): Promise<LinkReply> {
  void listDisplays({ binDir: dir, timeoutMs: undefined });
  return stampLink({ id: '1', marker: 'm', url: 'https://e.com/', nativeId: saved, previousUrl: undefined },
    { binDir: dir, env: undefined, timeoutMs: 2 ** 31 - 1 });
}

export function codes(caught: unknown): string {
  const displays: ListDisplaysError['code'] = 'NUDGER_BAD_OUTPUT';
  const perch: PerchNotAvailableError['code'] = (caught as PerchNotAvailableError).code;
  return displays + perch;
}

// A batch: each result a reply or the error a stamp would have given.
export async function bulk(signal: AbortSignal): Promise<string[]> {
  const progress: number[] = [];
  try {
    const results: StampLinksResult[] = await stampLinks(
      [{ id: '1', marker: 'm', url: 'https://e.com/1' }, { id: '2', marker: 'n', url: 'https://e.com/2', listId: null }],
      { signal, timeoutMs: 60_000, binDir: undefined, onReply: (index: number, result: StampLinksResult) => {
        progress.push(index);
        void (result.reply?.nativeId ?? result.error?.code);
      } },
    );
    return results.map((result) => {
      if (result.error) {
        const failure: LinkstampError = result.error;
        return failure.code;
      }
      return result.reply.nativeId;
    });
  } catch (caught) {
    const code: 'reminders_access_denied' | 'reminders_timeout' | HostErrorCode | 'ABORT_ERR'
      = (caught as StampLinksError).code;
    return [code];
  }
}

export async function onboarding(): Promise<AccessStatus> {
  const statuses: readonly AccessStatus[] = ACCESS_STATUSES;
  const now: AccessStatus = await accessStatus({ timeoutMs: 2000, env: { XDG_DATA_HOME: '/tmp/data' } });
  if (now !== 'notDetermined') return statuses.includes(now) ? now : 'denied';
  try {
    return await requestAccess({ signal: AbortSignal.timeout(60_000) });
  } catch (caught) {
    const code: 'reminders_timeout' | HostErrorCode | 'ABORT_ERR' = (caught as RequestAccessError).code;
    const never: AccessStatusError['code'] = 'LINKSTAMP_HOST_TIMEOUT';
    void never;
    return code === 'reminders_timeout' ? 'notDetermined' : 'denied';
  }
}

// The code lists take any code, and the guards narrow any value.
export function branchOnLists(caught: unknown): string {
  if (!isHelperError(caught)) return 'other';
  if (LINKSTAMP_CODES.includes(caught.code)) return 'linkstamp';
  if (HOST_CODES.includes(caught.code)) return 'host';
  const value: unknown = (caught as { code: unknown }).code;
  if (isLinkstampCode(value)) {
    const code: LinkstampErrorCode = value;
    return code;
  }
  if (isHostCode(value)) {
    const code: HostErrorCode = value;
    return code;
  }
  return 'none';
}

// A failed batch keeps its outcomes; async callbacks are welcome.
export async function partial(): Promise<number> {
  try {
    await stampLinks([{ id: '1', marker: 'm', url: 'https://e.com/1' }], { onReply: async (index) => void index });
    return 0;
  } catch (caught) {
    const outcomes: StampLinksOutcome[] = (caught as StampLinksError).results;
    return outcomes.filter((outcome) => outcome.notTried === true || outcome.reply !== undefined
      || outcome.error?.code === 'reminders_timeout').length;
  }
}

// A window itself, a check with a signal, and the end.
export async function quit(window: WindowLike, signal: AbortSignal): Promise<boolean> {
  setBounds(window, 0, 0, 300, 40);
  loadPerch().setBounds(window, 0, 0, 300, 40, false);
  const entries: HelperCheck[] = await check({ signal });
  const load: PerchLoadFailedError['code'] = 'PERCH_LOAD_FAILED';
  void load;
  await shutdown({ timeoutMs: 1000 });
  await shutdown({ timeoutMs: 0 });
  await shutdown();
  return entries.every((entry) => entry.ok || entry.unsupported === true || entry.manifest === 'missing');
}

// What the declarations must refuse.
// @ts-expect-error a request needs a marker
void stampLink({ id: '1', url: 'https://e.com/' });
// @ts-expect-error the codes are a closed set
export const unknownCode: LinkstampErrorCode = 'disk_full';
// @ts-expect-error the package's codes are a closed set too
export const unknownHostCode: HostErrorCode = 'LINKSTAMP_OOPS';
// @ts-expect-error the report may be null, the failed report
export const notNull: Promise<DisplayRecord[]> = listDisplays();
// @ts-expect-error a handle is a Buffer
setBounds('view', 0, 0, 1, 1);
// @ts-expect-error selection() takes no line of the host's own
cues().selection('other');
// @ts-expect-error stampLink never fails with nudger's codes
export const nudgerCode: StampLinkError['code'] = 'NUDGER_SIGNAL';
// @ts-expect-error listDisplays never fails with linkstamp's codes
export const linkstampCode: ListDisplaysError['code'] = 'LINKSTAMP_SIGNAL';
// @ts-expect-error loadPerch takes a file name
loadPerch(5);
// @ts-expect-error an unknown option is refused
void stampLink({ id: '1', marker: 'm', url: 'https://e.com/' }, { timeout: 5 });
// @ts-expect-error env is an object, not a line of text
void listDisplays({ env: 'DISPLAY=:0' });
// @ts-expect-error a signal is an AbortSignal
void listDisplays({ signal: 'abort' });
// @ts-expect-error cues() takes no time limit of its own
cues({ timeoutMs: 5 });
// @ts-expect-error the concurrency is a number
concurrency('4');
// @ts-expect-error a batch is an array of requests
void stampLinks({ id: '1', marker: 'm', url: 'https://e.com/' });
// @ts-expect-error onReply is told an index and a result
void stampLinks([], { onReply: (index: string) => void index });
// @ts-expect-error a single request's failure is a result, never the call's rejection
export const perRequestCode: StampLinksError['code'] = 'reminders_receipt_missing';
// @ts-expect-error the statuses are a closed set
export const authorized: AccessStatus = 'authorized';
// @ts-expect-error the status is read without a request, so it never times out waiting for one
export const statusTimeout: AccessStatusError['code'] = 'reminders_timeout';
// @ts-expect-error accessStatus takes no onReply
void accessStatus({ onReply: () => {} });
// @ts-expect-error shutdown takes only a time limit
void shutdown({ signal: AbortSignal.timeout(1) });
// @ts-expect-error a window answers whether it is destroyed
setBounds({ getNativeWindowHandle: () => new Uint8Array(8) }, 0, 0, 1, 1);
// @ts-expect-error the results of a failed batch are read-only outcomes, not replies
export const notReplies: StampLinksResult[] = ([] as StampLinksOutcome[]);

// Taking links back, reading them, and hearing of changes.
export async function followReminders(signal: AbortSignal): Promise<string[]> {
  const requests = [{ id: '1', marker: 'm', url: 'https://e.com/1' }];
  const out: string[] = [];
  try {
    const cleared: UnstampLinksResult[] = await unstampLinks(requests, {
      signal, onReply: async (index: number, result: UnstampLinksResult) => void (index + Number(result.reply?.cleared)),
    });
    for (const result of cleared) out.push(result.error ? result.error.code : String(result.reply.cleared));
  } catch (caught) {
    const failure = caught as UnstampLinksError;
    const code: 'reminders_access_denied' | 'reminders_timeout' | HostErrorCode | 'ABORT_ERR' = failure.code;
    out.push(code, ...failure.results.map((outcome) => (outcome.notTried ? 'notTried' : outcome.reply?.url ?? '')));
  }
  try {
    const read: ReadLinksResult[] = await readLinks(requests, { timeoutMs: 30_000 });
    for (const result of read) {
      if (result.error) {
        out.push(result.error.code);
        continue;
      }
      const reply: ReadReply = result.reply;
      const due: DueDate | null = reply.due;
      const completedAt: string | null = reply.completedAt;
      out.push(reply.list.title, String(reply.linked && reply.completed), completedAt ?? '', String(due?.hour ?? due?.day));
    }
  } catch (caught) {
    const code: 'invalid_linkstamp_input' | HostErrorCode | 'ABORT_ERR' = (caught as ReadLinksError).code;
    out.push(code);
  }
  const watch: ReminderWatch = watchReminders({
    onChange: (change: ReminderChange) => void change.at,
    onError: (error: WatchError, info: WatchErrorInfo) => {
      if (info.retryInMs === undefined) out.push(error.code);
    },
  });
  const pid: number | undefined = watch.pid;
  watch.unref();
  await watch.close({ timeoutMs: 0 });
  out.push(String(pid));
  return out;
}

// @ts-expect-error onChange is required
watchReminders({});
// @ts-expect-error an unlink reply has no `applied`
export const notApplied = (result: UnstampLinksResult): boolean => result.reply?.applied ?? false;
