// Retries of a service call whose failure may pass: network trouble, a busy or limiting service.
import { codeError, toErrorCode } from '../../net/errors'

export const retryableCodes: readonly string[] = ['network_error', 'request_failed', 'service_unavailable', 'rate_limited']
export const retryDelaysMs: readonly number[] = [1000, 3000]

/** Calls; on a retryable failure waits the next delay and calls again (at most three calls);
 * otherwise fails with an error whose message is the failure's code. */
export async function withRetry<T>(call: () => Promise<T>, delays: readonly number[] = retryDelaysMs): Promise<T> {
  for (let attempt = 0; ; attempt++) {
    try {
      return await call()
    } catch (error) {
      const code = await toErrorCode(error)
      const delay = delays[attempt]
      if (delay === undefined || !retryableCodes.includes(code)) throw codeError(code)
      await new Promise((resolve) => setTimeout(resolve, delay))
    }
  }
}
