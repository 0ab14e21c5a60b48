// Requests to the application's own origin cannot go through fetch() in this
// web engine (custom schemes are not fetchable), but XMLHttpRequest can load
// them. This wrapper sends those requests through XMLHttpRequest and answers
// with a real Response; every other request uses the browser's fetch.
(function () {
  'use strict';
  const appOrigin = __MURVANE_APP_ORIGIN__;
  const nativeFetch = window.fetch;
  if (typeof nativeFetch !== 'function') return;

  function parseHeaders(text) {
    const headers = new Headers();
    for (const line of text.split(/\r?\n/)) {
      const colon = line.indexOf(':');
      if (colon <= 0) continue;
      try {
        headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
      } catch (_) {
        // A header the Headers class refuses is dropped, as fetch would.
      }
    }
    return headers;
  }

  function abortError() {
    return new DOMException('The operation was aborted.', 'AbortError');
  }

  function isAppRequest(url) {
    try {
      const parsed = new URL(url);
      return parsed.protocol + '//' + parsed.host === appOrigin;
    } catch (_) {
      return false;
    }
  }

  function fetchThroughXhr(request) {
    const hasBody = request.method !== 'GET' && request.method !== 'HEAD';
    const body = hasBody ? request.arrayBuffer() : Promise.resolve(null);
    return body.then(function (payload) {
      return new Promise(function (resolve, reject) {
        if (request.signal && request.signal.aborted) {
          reject(abortError());
          return;
        }
        const xhr = new XMLHttpRequest();
        xhr.open(request.method, request.url, true);
        xhr.responseType = 'arraybuffer';
        request.headers.forEach(function (value, name) {
          try {
            xhr.setRequestHeader(name, value);
          } catch (_) {
            // Forbidden header names are ignored, as fetch does.
          }
        });
        xhr.onload = function () {
          // Custom schemes may report no HTTP status for a served file.
          const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
          const nullBody =
            request.method === 'HEAD' || status === 204 || status === 205 || status === 304;
          const response = new Response(nullBody ? null : xhr.response, {
            status: status,
            statusText: xhr.statusText,
            headers: parseHeaders(xhr.getAllResponseHeaders()),
          });
          Object.defineProperty(response, 'url', { value: xhr.responseURL || request.url });
          resolve(response);
        };
        xhr.onerror = function () {
          reject(new TypeError('Failed to fetch'));
        };
        xhr.ontimeout = xhr.onerror;
        xhr.onabort = function () {
          reject(abortError());
        };
        if (request.signal) {
          request.signal.addEventListener(
            'abort',
            function () {
              xhr.abort();
            },
            { once: true },
          );
        }
        xhr.send(payload);
      });
    });
  }

  window.fetch = function fetch(input, init) {
    let request;
    try {
      request = new Request(input, init);
    } catch (error) {
      return Promise.reject(error);
    }
    if (!isAppRequest(request.url)) return nativeFetch.call(window, input, init);
    return fetchThroughXhr(request);
  };
})();
