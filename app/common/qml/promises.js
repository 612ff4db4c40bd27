.pragma library

// Calls `handler` (a function that may return a promise) and reports its end once:
// done(true, "") on success, done(false, text) when it threw or its promise was rejected.
function run(handler, done) {
    var result
    try {
        result = handler ? handler() : undefined
    } catch (e) {
        done(false, String(e))
        return
    }
    if (result && typeof result.then === "function") {
        result.then(function() { done(true, "") }, function(e) { done(false, String(e)) })
    } else {
        done(true, "")
    }
}
