// Starts the stand-in game service (with test control, on a free port) for the tests that run
// in chromium against it, and hands its address to them.
import { spawn, type ChildProcess } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import type { TestProject } from 'vitest/node'

declare module 'vitest' {
  export interface ProvidedContext {
    serviceUrl: string
  }
}

const serviceDir = fileURLToPath(new URL('../../../sim/service', import.meta.url))
let child: ChildProcess | undefined
let started: Promise<string> | undefined

export async function setup(project: TestProject): Promise<() => void> {
  // The runner may set up once per project; they share one service.
  started ??= start()
  project.provide('serviceUrl', await started)
  return stop
}

async function start(): Promise<string> {
  child = spawn(`${serviceDir}/node_modules/.bin/tsx`, ['src/main.ts', '--host', '127.0.0.1', '--port', '0', '--test-control'], {
    cwd: serviceDir,
    stdio: ['ignore', 'pipe', 'inherit'],
    // Its own process group, so that stopping it also stops the runner tsx starts.
    detached: true,
  })
  const url = await new Promise<string>((resolve, reject) => {
    let seen = ''
    const timer = setTimeout(() => reject(new Error(`the stand-in service did not start: ${seen}`)), 20000)
    child!.stdout!.on('data', (chunk: Buffer) => {
      seen += chunk.toString()
      const listening = /listening on (http:\/\/\S+)/.exec(seen)
      if (listening && seen.includes('service ready')) {
        clearTimeout(timer)
        resolve(listening[1]!)
      }
    })
    child!.once('exit', (code) => reject(new Error(`the stand-in service ended with ${code}: ${seen}`)))
  })
  child.stdout!.resume()
  return url
}

function stop(): void {
  try {
    if (child?.pid && child.exitCode === null) process.kill(-child.pid, 'SIGTERM')
  } catch {
    // already gone
  }
  child?.stdout?.destroy()
  child?.unref()
}
