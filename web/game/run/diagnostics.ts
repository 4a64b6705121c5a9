// The diagnostics text that the crash dialog and the settings dialog copy: the build, the
// webview, the error and the engine log's tail.
import { invokeCommand } from '../../shared/bridge'

/** The last lines of the engine log; "" when it cannot be read. */
export async function engineLogTail(lines: number): Promise<string> {
  try {
    const text = await invokeCommand('qelm_engine_log', { lines })
    return typeof text === 'string' ? text : ''
  } catch {
    return ''
  }
}

export async function buildDiagnostics(build: string, error = ''): Promise<string> {
  const log = await engineLogTail(200)
  const lines = [`QELM80Z launcher, game version ${build || 'unknown'}`, navigator.userAgent]
  if (error) lines.push(`Error: ${error}`)
  lines.push('--- engine log ---', log)
  return lines.join('\n')
}
