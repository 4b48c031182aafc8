* longley.do -- a first look at the Longley data: employment and output of
* the US economy, 1947-1962, a classic test of regression arithmetic.
* Run it from this folder:  do longley
use longley, clear
describe
summarize
list year gnp unemp employed
correlate employed gnp pop year
regress employed deflator gnp unemp armed pop year
