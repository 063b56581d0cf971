// A typed host: compiled by tsc (never run) to check index.d.ts.
import {
  stampLink, listDisplays, cues, setBounds, loadPerch,
  type LinkReply, type LinkstampErrorCode, type HostErrorCode, type StampLinkError,
  type DisplayRecord, type CueChannel, type ListDisplaysError, type PerchNotAvailableError,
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
    const code: LinkstampErrorCode | HostErrorCode = (caught as StampLinkError).code;
    return code;
  }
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

export function place(handle: Buffer): number {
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
