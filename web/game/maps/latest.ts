// Requests whose answers count only while they are the latest: each start takes the next number,
// and an answer of an older number is dropped.
export function latestRequests() {
  let counter = 0
  return {
    /** Starts a request; `current()` of the returned check is false once a newer one started. */
    start(): () => boolean {
      const mine = ++counter
      return () => mine === counter
    },
  }
}
