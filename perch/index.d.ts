/// <reference types="node" />

/**
 * Places the window that holds the view at `handle` at a frame in host
 * coordinates: x as the screen's global x, y measured downwards from the top
 * of the primary screen to the window's top edge.
 *
 * @param handle the 8-byte native view handle, as BrowserWindow's
 *   getNativeWindowHandle() gives it.
 * @param island when true (the default), the window keeps exactly this frame,
 *   even one that reaches into the strip at the top of the screen, and stays
 *   in place when Mission Control is shown.
 * @returns the host y at which the window's top edge came to rest.
 * @throws TypeError for a malformed handle or bounds; Error without a live
 *   window (also for the handle of a window closed since), with a size that
 *   is not positive, or off the main thread.
 */
export declare function setBounds(
  handle: Buffer,
  x: number,
  y: number,
  width: number,
  height: number,
  island?: boolean,
): number;
